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
