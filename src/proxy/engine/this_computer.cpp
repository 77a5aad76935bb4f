#include "proxy/engine/this_computer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/unique_fd.h"
#include "platform/interfaces.h"
#include "platform/route_changes.h"
#include "proxy/async/loop.h"
#include "proxy/dns/local_names.h"

namespace fenwa::proxy {
namespace {

// The IPv4 address that an IPv6 one leads to: mapped, IPv4-compatible (::a.b.c.d) or translated by NAT64
// (64:ff9b::a.b.c.d). Any other address is itself.
IP carried(const IP& address) {
  const IP plain = address.Unmap();
  if (plain.Is4()) return plain;
  constexpr std::array<uint8_t, 12> kCompatible = {};
  constexpr std::array<uint8_t, 12> kNat64 = {0, 0x64, 0xFF, 0x9B};
  const auto prefix = plain.Bytes().first(12);
  if (!std::ranges::equal(prefix, kCompatible) && !std::ranges::equal(prefix, kNat64)) return plain;
  return *IP::FromBytes(plain.Bytes().last(4));
}

// Whether an address under 64:ff9b::/32, which holds the NAT64 prefixes (the well-known 64:ff9b::/96, the
// local-use 64:ff9b:1::/48 and prefixes that networks put in either), leads to this computer. RFC 6052 puts
// the IPv4 address where the prefix's length says (32, 40, 48, 56, 64 or 96 bits), skipping bits 64 to 71;
// translators ignore those bits and the suffix after the IPv4 address. The length is not known here, so each
// place that the address can fill counts, whatever the skipped bits and the suffix hold. An address in
// 0.0.0.0/8 counts only where they are zero (a /96 has neither): the zeros of a network's own prefix and of
// the padding would otherwise read as 0.0.0.0 in some place of every outside host's form.
std::optional<bool> nat64IsThisComputer(const IP& address) {
  constexpr std::array<uint8_t, 4> kNat64 = {0, 0x64, 0xFF, 0x9B};
  constexpr size_t kSkipped = 8;  // Bits 64 to 71.
  constexpr std::array<std::array<size_t, 4>, 6> kPlaces = {
      {{4, 5, 6, 7}, {5, 6, 7, 9}, {6, 7, 9, 10}, {7, 9, 10, 11}, {9, 10, 11, 12}, {12, 13, 14, 15}}};
  const auto bytes = address.Bytes();
  if (!address.Is6() || !std::ranges::equal(bytes.first(4), kNat64)) return std::nullopt;
  const auto zero = [](std::span<const uint8_t> part) {
    return std::ranges::all_of(part, [](uint8_t byte) { return byte == 0; });
  };
  return std::ranges::any_of(kPlaces, [&](const std::array<size_t, 4>& places) {
    const IP embedded =
        *IP::FromBytes(std::array{bytes[places[0]], bytes[places[1]], bytes[places[2]], bytes[places[3]]});
    if (embedded.Bytes()[0] != 0) return IsThisComputer(embedded);
    return places[3] == 15 || (bytes[kSkipped] == 0 && zero(bytes.subspan(places[3] + 1)));
  });
}

// inet_aton also takes fewer than four parts and octal or hexadecimal ones, as many programs' parsers do.
std::optional<IP> parseLoosely(const std::string& text) {
  if (const auto strict = IP::Parse(text)) return strict;
  in_addr address{};
  if (::inet_aton(text.c_str(), &address) == 0) return std::nullopt;
  return IP::FromBytes({reinterpret_cast<const uint8_t*>(&address.s_addr), sizeof address.s_addr});
}

// The addresses of the interfaces, read again only after the system has told of an address added or
// removed, and never used after such a change without being read again: a flood of connections would
// otherwise have each ask for the whole list, and a list kept for a while would miss a new address. None when
// they cannot be read. Each loop keeps its own, with the socket that tells of the changes.
class OwnAddresses {
 public:
  const std::optional<std::vector<IP>>& Now() {
    // Without reports of the changes, the list is read each time.
    const bool changed = !changes_ || platform::DrainAddressSocket(changes_->Get());
    if (known_ && !changed) return addresses_;
    const auto interfaces = platform::Interfaces();
    addresses_.reset();
    known_ = interfaces.has_value();
    if (!interfaces) return addresses_;
    addresses_.emplace();
    for (const platform::Interface& interface : *interfaces) {
      for (const IPPrefix& own : interface.Addresses) addresses_->push_back(carried(own.Address));
    }
    return addresses_;
  }

  // A thread that is not a loop's reads the list each time, and keeps no socket.
  static OwnAddresses Unkept() { return OwnAddresses(Fail("not a loop")); }

  OwnAddresses() : changes_(platform::OpenAddressSocket()) {}

 private:
  explicit OwnAddresses(Result<UniqueFd> changes) : changes_(std::move(changes)) {}

  Result<UniqueFd> changes_;
  std::optional<std::vector<IP>> addresses_;
  bool known_ = false;
};

}  // namespace

bool IsThisComputer(const IP& address) {
  if (const auto translated = nat64IsThisComputer(address)) return *translated;
  const IP plain = carried(address);
  if (plain.IsLoopback() || plain.IsUnspecified() || (plain.Is4() && plain.Bytes()[0] == 0)) return true;
  OwnAddresses* kept = Loop::Held<OwnAddresses>();
  std::optional<OwnAddresses> unkept;
  if (!kept) kept = &unkept.emplace(OwnAddresses::Unkept());
  const auto& own = kept->Now();
  return !own || std::ranges::find(*own, plain) != own->end();
}

bool IsThisComputer(const Address& destination) {
  if (!destination.IsName()) return IsThisComputer(destination.Ip);
  std::string host = Lower(TrimSuffix(destination.Name, "."));
  if (host.size() > 2 && host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  if (IsWithin(host, "localhost")) return true;
  const auto address = parseLoosely(host);
  return address && IsThisComputer(*address);
}

}  // namespace fenwa::proxy
