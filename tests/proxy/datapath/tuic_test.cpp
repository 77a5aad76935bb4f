#include <gtest/gtest.h>

#include "base/crypto.h"
#include "base/encoding.h"
#include "proxy/outbound/tuic_command.h"
#include "proxy/outbound/tuic_reassembler.h"
#include "support/expect.h"

namespace fenwa::proxy::tuic {
namespace {

using namespace std::string_literals;
using fenwa::testing::ErrorOf;
using fenwa::testing::Must;

const Address kName = {.Name = "a.example", .Port = 443};
const Address kIpv4 = {.Ip = *IP::Parse("192.0.2.1"), .Port = 53};
const Address kIpv6 = {.Ip = *IP::Parse("2001:db8::1"), .Port = 0x1234};

std::string hex(std::string_view bytes) { return HexEncode(bytes); }

TEST(TuicCommands, HaveTheLayoutsOfVersion5) {
  const std::string uuid(16, 'u');
  const std::string token(kTokenSize, 't');
  const std::pair<std::string, std::string> cases[] = {
      {Authenticate(uuid, token), "0500" + hex(uuid) + hex(token)},
      {Connect(kName),
       "0501"
       "00"
       "09" +
           hex("a.example") + "01bb"},
      {Connect(kIpv4),
       "0501"
       "01"
       "c0000201"
       "0035"},
      {Connect(kIpv6),
       "0501"
       "02"
       "20010db8000000000000000000000001"
       "1234"},
      {Dissociate(0xbeef),
       "0503"
       "beef"},
      {Heartbeat(), "0504"},
  };
  for (const auto& [encoded, layout] : cases) EXPECT_EQ(hex(encoded), layout);
}

TEST(TuicCommands, ParseAServersHeaderHoweverMuchHasArrived) {
  const struct {
    std::string Wire;
    std::optional<Address> Peer;
  } cases[] = {
      {*HexDecode("0502"
                  "0007"
                  "0102"
                  "0300"
                  "0004"
                  "01c0000201"
                  "0035"),
       kIpv4},
      {*HexDecode("0502"
                  "0007"
                  "0102"
                  "0300"
                  "0004"
                  "0220010db8000000000000000000000001"
                  "1234"),
       kIpv6},
      {*HexDecode("0502"
                  "0007"
                  "0102"
                  "0300"
                  "0004"
                  "0009") +
           "a.example" + *HexDecode("01bb"),
       kName},
      {*HexDecode("0502"
                  "0007"
                  "0102"
                  "0300"
                  "0004"
                  "ff"),
       std::nullopt},
  };
  for (const auto& [wire, peer] : cases) {
    for (size_t cut = 0; cut < wire.size(); ++cut) {
      EXPECT_EQ(Must(ParseHeader(wire.substr(0, cut))), std::nullopt) << hex(wire) << " cut at " << cut;
    }
    const Header header = Must(ParseHeader(wire + "data")).value();
    EXPECT_EQ(header.Kind, Type::Packet);
    EXPECT_EQ(header.Size, wire.size());
    const Fragment& packet = header.Packet;
    EXPECT_EQ(std::tuple(packet.Association, packet.Packet, packet.Count, packet.Index, packet.Size),
              std::tuple(7, 0x0102, 3, 0, 4));
    EXPECT_EQ(packet.Peer, peer);
  }
  EXPECT_EQ(Must(ParseHeader("\5\4"s)).value().Kind, Type::Heartbeat);
  // A server may end an association of its own accord.
  EXPECT_EQ(Must(ParseHeader("\5\3\xbe"s)), std::nullopt);
  const Header dissociate = Must(ParseHeader(Dissociate(0xbeef))).value();
  EXPECT_EQ(std::tuple(dissociate.Kind, dissociate.Size, dissociate.Packet.Association),
            std::tuple(Type::Dissociate, 4, 0xbeef));
}

TEST(TuicCommands, RefuseWhatNoServerSends) {
  for (const std::string& wire : {
           "0402"s,           // Another version.
           "0501"s,           // Connect, which only a client sends.
           "0500"s, "0509"s,  // Authenticate, and no command at all.
           "0502"
           "0001"
           "0001"
           "0000"
           "0000"
           "ff"s,  // No fragments.
           "0502"
           "0001"
           "0001"
           "0202"
           "0000"
           "ff"s,  // A fragment past the last.
           "0502"
           "0001"
           "0001"
           "0100"
           "0000"
           "03"s,  // An unknown address type.
           "0502"
           "0001"
           "0001"
           "0100"
           "0000"
           "0003"
           "612062"
           "0035"s,  // A name with a blank.
           "0502"
           "0001"
           "0001"
           "0100"
           "0000"
           "0000"
           "0035"s,  // An empty name.
       }) {
    EXPECT_EQ(ErrorOf(ParseHeader(*HexDecode(wire))), "forged frame") << wire;
  }
}

TEST(TuicFragments, SplitWithinTheLimitAndComeBackTogetherInAnyOrder) {
  for (const Address& destination : {kName, kIpv4, kIpv6}) {
    for (const size_t size : {0, 1, 1000, 1182, 1183, 5000, 65535}) {
      const std::string datagram = crypto::RandomBytes(size);
      const Fragmenter fragments(3, 9, destination, datagram, 1200);
      ASSERT_GT(fragments.Count(), 0u);
      std::vector<Buffer> wires(fragments.Count());
      for (size_t i = 0; i < wires.size(); ++i) fragments.Encode(i, wires[i]);

      Reassembler reassembler;
      std::optional<std::string> whole;
      for (auto wire = wires.rbegin(); wire != wires.rend(); ++wire) {
        ASSERT_LE(wire->Size(), 1200u);
        const Header header = Must(ParseHeader(wire->View())).value();
        const Fragment& fragment = header.Packet;
        EXPECT_EQ(std::tuple(fragment.Association, fragment.Packet, fragment.Count),
                  std::tuple(3, 9, wires.size()));
        EXPECT_EQ(fragment.Peer, fragment.Index == 0 ? std::optional(destination) : std::nullopt);
        ASSERT_EQ(header.Size + fragment.Size, wire->Size());
        const auto done = reassembler.Add(fragment, wire->View().substr(header.Size), Instant());
        ASSERT_FALSE(whole);
        if (done) whole = std::string(*done);
      }
      EXPECT_TRUE(whole == datagram) << size;
    }
  }
  // One byte of payload to a fragment could not number them all, nor no room at all number any.
  EXPECT_EQ(Fragmenter(1, 1, kIpv4, std::string(300, 'x'), 18).Count(), 0u);
  EXPECT_EQ(Fragmenter(1, 1, kIpv4, "x", 17).Count(), 0u);
  EXPECT_EQ(Fragmenter(1, 1, kIpv4, std::string(255, 'x'), 18).Count(), 255u);
}

TEST(TuicFragments, TheReassemblerDropsWhatCouldNeverFinishAndStaysBounded) {
  const auto fragment = [](uint16_t packet, uint8_t count, uint8_t index) {
    return Fragment{.Packet = packet, .Count = count, .Index = index};
  };
  const Instant start;
  Reassembler reassembler;

  // A duplicate counts once, and a datagram's fragments may be seconds apart.
  EXPECT_FALSE(reassembler.Add(fragment(1, 2, 0), "a", start));
  EXPECT_FALSE(reassembler.Add(fragment(1, 2, 0), "x", start));
  EXPECT_EQ(reassembler.Add(fragment(1, 2, 1), "b", start + 5s), "ab");

  // A stale fragment is forgotten, and so is the oldest when too many datagrams are unfinished.
  EXPECT_FALSE(reassembler.Add(fragment(2, 2, 0), "a", start));
  EXPECT_FALSE(reassembler.Add(fragment(2, 2, 1), "b", start + Reassembler::kStale + 1s));
  for (uint16_t packet = 10; packet < 10 + Reassembler::kMaxPending + 1; ++packet) {
    EXPECT_FALSE(reassembler.Add(fragment(packet, 2, 0), "a", start));
  }
  EXPECT_EQ(reassembler.Add(fragment(11, 2, 1), "b", start), "ab");
  EXPECT_FALSE(reassembler.Add(fragment(10, 2, 1), "b", start));

  // The same id with another count starts afresh.
  EXPECT_FALSE(reassembler.Add(fragment(20, 3, 0), "a", start));
  EXPECT_FALSE(reassembler.Add(fragment(20, 2, 1), "b", start));
  EXPECT_EQ(reassembler.Add(fragment(20, 2, 0), "a", start), "ab");

  // No datagram grows past what UDP can carry.
  const std::string piece(30'000, 'p');
  EXPECT_FALSE(reassembler.Add(fragment(30, 3, 0), piece, start));
  EXPECT_FALSE(reassembler.Add(fragment(30, 3, 1), piece, start));
  EXPECT_FALSE(reassembler.Add(fragment(30, 3, 2), piece, start));
  EXPECT_EQ(reassembler.Add(fragment(40, 1, 0), "alone", start), "alone");
}

}  // namespace
}  // namespace fenwa::proxy::tuic
