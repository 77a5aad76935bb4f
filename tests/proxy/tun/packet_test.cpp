#include "proxy/tun/packet.h"

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "proxy/tun/port_table.h"

namespace fenwa::proxy {
namespace {

Endpoint at(std::string_view address, uint16_t port) { return {IP::Parse(address).value(), port}; }

std::vector<uint8_t> fromHex(std::string_view hex) {
  const std::string bytes = HexDecode(hex).value();
  return {bytes.begin(), bytes.end()};
}

TEST(Packet, RefusesWhatIsCutShortOrLiesAboutItsLengths) {
  const auto syn = fromHex(
      "4500002800004000400600000a0000010a000002"
      "c350005000000001000000005002ffff00000000");
  const auto udp6 = fromHex(
      "6000000000091140fd000000000000000000000000000001fd000000000000000000000000000002"
      "c35000350009000078");
  for (auto whole : {syn, udp6}) {
    ASSERT_TRUE(Packet::Parse(whole));
    for (size_t size = 0; size < whole.size(); ++size) {
      std::vector<uint8_t> part(whole.begin(), whole.begin() + size);
      EXPECT_FALSE(Packet::Parse(part)) << size;
    }
  }

  const std::tuple<const char*, std::vector<uint8_t>, size_t, uint8_t> changes[] = {
      {"version", syn, 0, 0x55},
      {"short IP header", syn, 0, 0x44},
      {"long IP header", syn, 0, 0x4f},
      {"total length", syn, 3, 0x10},
      {"more fragments", syn, 6, 0x20},
      {"later fragment", syn, 7, 0x01},
      {"ICMP", syn, 9, 1},
      {"short TCP header", syn, 32, 0x40},
      {"long TCP header", syn, 32, 0x60},
      {"extension header", udp6, 6, 44},
      {"short UDP length", udp6, 45, 7},
      {"long UDP length", udp6, 45, 10},
  };
  for (auto [what, bytes, offset, value] : changes) {
    bytes[offset] = value;
    EXPECT_FALSE(Packet::Parse(bytes)) << what;
  }
}

// The ones' complement sum of the pseudo-header, and of the segment after it, folded.
uint16_t pseudoHeaderSum(const std::vector<uint8_t>& packet) {
  const bool v6 = packet[0] >> 4 == 6;
  const size_t header = v6 ? 40 : (packet[0] & 0x0f) * size_t{4};
  const size_t addresses = v6 ? 8 : 12;
  uint64_t total = 6 + (packet.size() - header);
  for (size_t i = addresses; i < header; i += 2) total += packet[i] << 8 | packet[i + 1];
  while (total >> 16) total = (total & 0xffff) + (total >> 16);
  return static_cast<uint16_t>(total);
}

uint16_t segmentSum(const std::vector<uint8_t>& packet) {
  const size_t header = packet[0] >> 4 == 6 ? 40 : (packet[0] & 0x0f) * size_t{4};
  uint64_t total = pseudoHeaderSum(packet);
  for (size_t i = header; i < packet.size(); i += 2)
    total += packet[i] << 8 | (i + 1 < packet.size() ? packet[i + 1] : 0);
  while (total >> 16) total = (total & 0xffff) + (total >> 16);
  return static_cast<uint16_t>(total);
}

uint16_t ipv4HeaderSum(const std::vector<uint8_t>& packet) {
  uint64_t total = 0;
  for (size_t i = 0; i < 20; i += 2) total += packet[i] << 8 | packet[i + 1];
  while (total >> 16) total = (total & 0xffff) + (total >> 16);
  return static_cast<uint16_t>(total);
}

TEST(Packet, KeepsTheChecksumsRightWhenItIsRedirected) {
  // With checksums that are right, and an odd number of payload bytes.
  const auto tcp4 = fromHex(
      "4500002b00004000400626cb0a0000010a000002"
      "c3500050000000010000000050180fff03c40000"
      "616263");
  const auto tcp6 = fromHex(
      "6000000000170640fd000000000000000000000000000001fd000000000000000000000000000002"
      "c3500050000000010000000050180fff1dc20000"
      "616263");
  ASSERT_EQ(ipv4HeaderSum(tcp4), 0xffff);
  for (const auto& original : {tcp4, tcp6}) {
    ASSERT_EQ(segmentSum(original), 0xffff);
    const bool v6 = original[0] >> 4 == 6;
    const Endpoint source = v6 ? at("fd00::7:1", 1234) : at("172.19.0.2", 1234);
    const Endpoint destination = v6 ? at("2001:db8::9", 443) : at("192.0.2.200", 443);
    const size_t checksum = (v6 ? 40 : 20) + 16;

    auto whole = original;
    Packet::Parse(whole)->Redirect(source, destination);
    EXPECT_EQ(Packet::Parse(whole)->Source(), source);
    EXPECT_EQ(Packet::Parse(whole)->Destination(), destination);
    EXPECT_EQ(segmentSum(whole), 0xffff) << v6;
    if (!v6) {
      EXPECT_EQ(ipv4HeaderSum(whole), 0xffff);
    }

    // As the system hands over a segment whose checksum it leaves to be finished.
    auto partial = original;
    const uint16_t sum = pseudoHeaderSum(partial);
    partial[checksum] = sum >> 8;
    partial[checksum + 1] = sum & 0xff;
    Packet::Parse(partial)->Redirect(source, destination, true);
    EXPECT_EQ(Packet::Parse(partial)->Destination(), destination);
    EXPECT_EQ(partial[checksum] << 8 | partial[checksum + 1], pseudoHeaderSum(partial)) << v6;
    if (!v6) {
      EXPECT_EQ(ipv4HeaderSum(partial), 0xffff);
    }
  }
}

TEST(PortTable, TellsARetransmissionFromANewConnectionBetweenTheSameEnds) {
  PortTable table;
  const PortTable::Flow flow{at("172.19.0.1", 50000), at("192.0.2.1", 443)};
  const uint16_t first = table.Open(flow, {}).value();
  EXPECT_EQ(table.Open(flow, {}), first);
  EXPECT_EQ(table.Hold(first), flow);
  EXPECT_FALSE(table.Hold(first));

  const uint16_t second = table.Open(flow, {}).value();
  EXPECT_NE(second, first);
  table.Hold(second);
  table.Release(first, {});
  table.Open({flow.Source, at("192.0.2.2", 443)}, Instant() + 1h);
  EXPECT_FALSE(table.FlowOf(first));
  EXPECT_EQ(table.PortOf(flow, Instant() + 1h), second);
}

TEST(PortTable, NeverLendsAHeldPortAgain) {
  PortTable table;
  for (int port = 1; port <= 0xffff; ++port) {
    ASSERT_TRUE(table.Hold(table.Open({at("172.19.0.1", port), at("192.0.2.1", 443)}, {}).value()));
  }
  const PortTable::Flow another{at("172.19.0.1", 1), at("192.0.2.2", 443)};
  EXPECT_FALSE(table.Open(another, {}));
  table.Release(77, {});
  EXPECT_EQ(table.Open(another, {}), 77);
}

}  // namespace
}  // namespace fenwa::proxy
