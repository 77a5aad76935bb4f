/*
 * Converts between DNS wire format and the plain structs of the header, leaving the encoding to
 * ldns. The builders go through `packetFor` and `pack`, the parsers through `unpack` and
 * `questionOf`. Names pass through `plainName` on the way in and out, so a question made by
 * `NewQuestion` can be compared with the one in its answer. Packets and buffers from ldns get an
 * owner early, so that the error returns after that free them too.
 */
#include "dnsmsg/message.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

// ldns defines its own "bool" unless it is told that there is one.
#define HAVE_STDBOOL_H 1
#include <ldns/ldns.h>

#include "base/crypto.h"
#include "base/text.h"

namespace fenwa::dnsmsg {
namespace {

using Packet = std::unique_ptr<ldns_pkt, decltype([](ldns_pkt* packet) { ldns_pkt_free(packet); })>;
// For buffers and strings that ldns allocates with malloc, which must go back through free and not
// delete.
template <class T>
using Allocated = std::unique_ptr<T, decltype([](void* memory) { std::free(memory); })>;

// "Example.COM." becomes "example.com", and the root "." becomes an empty name.
std::string plainName(std::string_view name) { return Lower(TrimSuffix(name, ".")); }

Result<Packet> packetFor(const Question& question) {
  // The final dot that `plainName` takes off is put back, which also turns the empty name into the
  // root again.
  const std::string name = question.Name + ".";
  ldns_pkt* packet = nullptr;
  // `c_str()` would end at an embedded NUL, and the query would silently ask for a shorter name:
  // "a.com", NUL, "x" would ask for "a.com".
  if (name.contains('\0') ||
      ldns_pkt_query_new_frm_str(&packet, name.c_str(), static_cast<ldns_rr_type>(question.Type),
                                 LDNS_RR_CLASS_IN, LDNS_RD) != LDNS_STATUS_OK) {
    return Fail("bad domain name");
  }
  ldns_pkt_set_id(packet, question.ID);
  // ldns has taken type 0 to mean A.
  ldns_rr_set_type(ldns_rr_list_rr(ldns_pkt_question(packet), 0), static_cast<ldns_rr_type>(question.Type));
  return Packet(packet);
}

Result<std::string> pack(const Packet& packet) {
  uint8_t* wire = nullptr;
  size_t size = 0;
  const ldns_status status = ldns_pkt2wire(&wire, packet.get(), &size);
  // Taken over before the status is looked at, so the buffer is freed on both ways out.
  const Allocated<uint8_t> owner(wire);
  if (status != LDNS_STATUS_OK) return Fail("cannot write DNS message");
  return std::string(reinterpret_cast<const char*>(wire), size);
}

// Only a message with exactly one question is of any use.
Result<Packet> unpack(std::string_view message, bool isAnswer) {
  ldns_pkt* raw = nullptr;
  if (ldns_wire2pkt(&raw, reinterpret_cast<const uint8_t*>(message.data()), message.size()) !=
      LDNS_STATUS_OK) {
    return Fail("bad DNS message");
  }
  Packet packet(raw);
  // A query given to `ParseAnswer`, or an answer given to `ParseQuery`, stops here. The count of
  // one is also what lets `questionRecord` take record 0 unchecked.
  if (ldns_pkt_qr(raw) != isAnswer || ldns_pkt_get_opcode(raw) != LDNS_PACKET_QUERY ||
      ldns_rr_list_rr_count(ldns_pkt_question(raw)) != 1) {
    return Fail("unexpected DNS message");
  }
  return packet;
}

const ldns_rr* questionRecord(const Packet& packet) {
  return ldns_rr_list_rr(ldns_pkt_question(packet.get()), 0);
}

Question questionOf(const Packet& packet) {
  const ldns_rr* record = questionRecord(packet);
  const Allocated<char> name(ldns_rdf2str(ldns_rr_owner(record)));
  return {ldns_pkt_id(packet.get()), plainName(name ? name.get() : ""),
          static_cast<uint16_t>(ldns_rr_get_type(record))};
}

uint16_t typeOf(const IP& address) { return address.Is4() ? kTypeA : kTypeAAAA; }

}  // namespace

Question NewQuestion(std::string_view name, uint16_t type) {
  Question question{.Name = plainName(name), .Type = type};
  // The temporary from `RandomBytes` lives until the end of this statement, long enough for the
  // copy. Byte order does not matter for a random number.
  std::memcpy(&question.ID, crypto::RandomBytes(sizeof question.ID).data(), sizeof question.ID);
  return question;
}

Result<std::string> BuildQuery(const Question& question) {
  const auto packet = packetFor(question);
  if (!packet) return Fail(packet.error());
  return pack(*packet);
}

Result<Question> ParseQuery(std::string_view message) {
  const auto packet = unpack(message, false);
  if (!packet) return Fail(packet.error());
  return questionOf(*packet);
}

Result<std::string> BuildAnswer(const Question& question, std::span<const IP> addresses, uint32_t ttl,
                                int code) {
  const auto packet = packetFor(question);
  if (!packet) return Fail(packet.error());
  ldns_pkt_set_qr(packet->get(), true);
  ldns_pkt_set_ra(packet->get(), true);
  ldns_pkt_set_rcode(packet->get(), static_cast<uint8_t>(code));
  for (const IP& address : addresses) {
    // An A question with only IPv6 addresses thus gets a valid answer without records, still with
    // the given `code`.
    if (typeOf(address) != question.Type) continue;
    // The clone brings the owner name, class and type of the question. It must stop counting as a
    // question before it serves as a record with a TTL and data.
    ldns_rr* record = ldns_rr_clone(questionRecord(*packet));
    ldns_rr_set_question(record, false);
    ldns_rr_set_ttl(record, ttl);
    ldns_rr_push_rdf(record, ldns_rdf_new_frm_data(address.Is4() ? LDNS_RDF_TYPE_A : LDNS_RDF_TYPE_AAAA,
                                                   address.Bytes().size(), address.Bytes().data()));
    // The packet now owns the record, as the record owns its address data; freeing the packet
    // frees them all.
    ldns_pkt_push_rr(packet->get(), LDNS_SECTION_ANSWER, record);
  }
  return pack(*packet);
}

Result<Answer> ParseAnswer(std::string_view message) {
  const auto packet = unpack(message, true);
  if (!packet) return Fail(packet.error());
  Answer answer{.Question = questionOf(*packet),
                .Code = ldns_pkt_get_rcode(packet->get()),
                .Truncated = ldns_pkt_tc(packet->get())};
  const ldns_rr_list* records = ldns_pkt_answer(packet->get());
  for (size_t i = 0; i < ldns_rr_list_rr_count(records); ++i) {
    const ldns_rr* record = ldns_rr_list_rr(records, i);
    // Every record counts, also those skipped below: a CNAME with 30 seconds before an A record
    // with 300 gives 30. The first one sets the value, since the initial 0 would win every
    // comparison.
    answer.TTL = i == 0 ? ldns_rr_ttl(record) : std::min(answer.TTL, ldns_rr_ttl(record));
    const ldns_rdf* data = ldns_rr_rdf(record, 0);
    // Passes over the CNAMEs that lead to the addresses, and records without data.
    if (!data || ldns_rr_get_type(record) != answer.Question.Type) continue;
    const auto address = IP::FromBytes({ldns_rdf_data(data), ldns_rdf_size(data)});
    // For a question of some other type, data that happens to be as long as an address is dropped
    // by this comparison.
    if (address && typeOf(*address) == answer.Question.Type) answer.Addresses.push_back(*address);
  }
  return answer;
}

}  // namespace fenwa::dnsmsg
