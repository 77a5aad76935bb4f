#include <algorithm>
#include <map>
#include <set>

#include <gmock/gmock.h>

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/text.h"
#include "proxy/outbound/hysteria2.h"
#include "proxy/transport/quic/quic.h"
#include "support/expect.h"

namespace fenwa::proxy {
namespace {

using namespace std::string_literals;
using namespace hysteria2;
using testing::ErrorOf;

std::string hex(std::string_view text) { return *HexDecode(text); }

TEST(QuicVarint, ReadsAndWritesTheExamplesOfItsDefinition) {
  const std::pair<std::string, uint64_t> examples[] = {
      {"25", 37}, {"7bbd", 15293}, {"9d7f3e7d", 494878333}, {"c2197c5eff14e88c", 151288809941952652}};
  for (const auto& [wire, value] : examples) {
    std::string written;
    EXPECT_TRUE(AppendVarint(written, value));
    EXPECT_EQ(HexEncode(written), wire);
    EXPECT_EQ(ReadVarint(hex(wire) + "tail"), std::pair(value, wire.size() / 2));
    EXPECT_EQ(ReadVarint(hex(wire).substr(0, wire.size() / 2 - 1)), std::nullopt) << wire;
  }
}

TEST(Hysteria2Wire, FramesATcpRequestAndReadsItsAnswer) {
  EXPECT_EQ(TcpRequest("example.com:443", 0),
            "\x44\x01\x0f"
            "example.com:443\x00"s);
  EXPECT_EQ(TcpRequest("a:1", 300)->size(), 2 + 1 + 3 + 2 + 300);

  const std::string ok = "\x00\x02ok\x03pad"s;
  const auto answer = ReadTcpResponse(ok + "data");
  ASSERT_TRUE(answer && *answer);
  EXPECT_TRUE((*answer)->Ok);
  EXPECT_EQ((*answer)->Message, "ok");
  EXPECT_EQ((*answer)->Size, ok.size());
  for (size_t cut = 0; cut < ok.size(); ++cut)
    EXPECT_EQ(ReadTcpResponse(ok.substr(0, cut)), std::nullopt) << cut;

  const auto refused = ReadTcpResponse(
      "\x01\x06"
      "denied\x00"s);
  ASSERT_TRUE(refused && *refused);
  EXPECT_FALSE((*refused)->Ok);
  EXPECT_EQ((*refused)->Message, "denied");
  // An unknown status, or a message or padding longer than any server sends.
  for (const std::string& forged : {"\x02\x00\x00"s, "\x00\x7f\xff"s, "\x00\x00\xbf\xff\xff\xff"s})
    EXPECT_EQ(ErrorOf(ReadTcpResponse(forged)), "forged frame") << HexEncode(forged);
}

TEST(Hysteria2Wire, FramesUdpMessagesAndRefusesMalformedOnes) {
  const UdpMessage message{0x01020304, 5, 0, 1, "1.2.3.4:53", "payload"};
  const std::string wire =
      "\x01\x02\x03\x04\x00\x05\x00\x01\x0a"
      "1.2.3.4:53payload"s;
  EXPECT_EQ(EncodeUdp(message), wire);
  const auto decoded = DecodeUdp(wire);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->Session, 0x01020304u);
  EXPECT_EQ(decoded->Packet, 5);
  EXPECT_EQ(decoded->Address, "1.2.3.4:53");
  EXPECT_EQ(decoded->Payload, "payload");

  for (const std::string& forged :
       {wire.substr(0, 7), "\x00\x00\x00\x01\x00\x00\x01\x01\x00"s, "\x00\x00\x00\x01\x00\x00\x00\x00\x00"s,
        "\x00\x00\x00\x01\x00\x00\x00\x01\x0a"
        "1.2"s})
    EXPECT_EQ(ErrorOf(DecodeUdp(forged)), "forged frame") << HexEncode(forged);
}

TEST(Hysteria2Wire, FragmentsWhatDoesNotFitAndPutsItBackTogether) {
  const std::string payload = crypto::RandomBytes(3000);
  const UdpMessage message{7, 9, 0, 1, "example.com:53", payload};
  const auto fragments = FragmentUdp(message, 1200);
  ASSERT_EQ(fragments.size(), 3u);
  for (const std::string& fragment : fragments) EXPECT_LE(fragment.size(), 1200u);
  EXPECT_EQ(FragmentUdp(message, 20), std::vector<std::string>());  // Not even the header fits.
  EXPECT_EQ(FragmentUdp({7, 9, 0, 1, "a:1", "small"}, 1200).size(), 1u);

  // In any order, a repeated fragment changing nothing.
  Reassembly pieces;
  EXPECT_EQ(pieces.Add(*DecodeUdp(fragments[2])), std::nullopt);
  EXPECT_EQ(pieces.Add(*DecodeUdp(fragments[0])), std::nullopt);
  EXPECT_EQ(pieces.Add(*DecodeUdp(fragments[0])), std::nullopt);
  EXPECT_TRUE(pieces.Add(*DecodeUdp(fragments[1])) == payload);

  // A newer datagram drops what is left of an older one, whose late fragments change nothing.
  const auto older = FragmentUdp({7, 10, 0, 1, "a:1", payload}, 1200);
  const auto newer = FragmentUdp({7, 11, 0, 1, "a:1", payload}, 1200);
  EXPECT_EQ(pieces.Add(*DecodeUdp(older[0])), std::nullopt);
  EXPECT_EQ(pieces.Add(*DecodeUdp(newer[0])), std::nullopt);
  EXPECT_EQ(pieces.Add(*DecodeUdp(older[1])), std::nullopt);
  EXPECT_EQ(pieces.Add(*DecodeUdp(older[2])), std::nullopt);
  EXPECT_EQ(pieces.Add(*DecodeUdp(newer[1])), std::nullopt);
  EXPECT_TRUE(pieces.Add(*DecodeUdp(newer[2])) == payload);
}

TEST(Hysteria2Wire, SalamanderXorsWithTheHashOfKeyAndSalt) {
  EXPECT_EQ(HexEncode(SalamanderKeystream("ab", "c")),
            "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
  const auto mask = NewSalamander("key");
  const std::string packet = crypto::RandomBytes(100);
  std::string wire(packet.size() + mask->Overhead(), '\0');
  mask->Mask(packet, wire.data());
  ASSERT_EQ(mask->Overhead(), 8u);
  const std::string stream = SalamanderKeystream("key", wire.substr(0, 8));
  for (size_t i = 0; i < packet.size(); ++i) ASSERT_EQ(wire[8 + i], packet[i] ^ stream[i % 32]) << i;

  std::string other = wire;
  const auto wrong = NewSalamander("other")->Unmask(other);
  ASSERT_TRUE(wrong);
  EXPECT_NE(std::string(wrong->data(), wrong->size()), packet);
  const auto unmasked = mask->Unmask(wire);
  ASSERT_TRUE(unmasked);
  EXPECT_EQ(std::string(unmasked->data(), unmasked->size()), packet);
  std::string salt(8, 's');
  EXPECT_EQ(mask->Unmask(salt), std::nullopt);
}

TEST(Http3Headers, EncodesLiteralsThatQpackDecodes) {
  const Http3Fields fields = {
      {":method", "POST"}, {":path", "/auth"}, {"hysteria-auth", std::string(300, 'p')}};
  const std::string frame = EncodeHttp3Headers(fields).value();
  const auto type = ReadVarint(frame);
  const auto length = ReadVarint(frame.substr(type->second));
  ASSERT_EQ(type->first, 1u);
  ASSERT_EQ(frame.size(), type->second + length->second + length->first);
  EXPECT_EQ(DecodeHttp3Headers(frame.substr(type->second + length->second)), fields);

  // A server may name a field of the static table instead, as ":status 200".
  EXPECT_EQ(DecodeHttp3Headers("\x00\x00\xd9"s), (Http3Fields{{":status", "200"}}));
  EXPECT_EQ(ErrorOf(DecodeHttp3Headers("\x00\x00\xff\xff"s)), "forged frame");
  EXPECT_EQ(ErrorOf(DecodeHttp3Headers("\x05\x00\xd9"s)), "forged frame");  // It names a dynamic table.
}

TEST(Hysteria2Ports, ReadsRangesAndLists) {
  EXPECT_EQ(ParsePorts({}, 443), (PortRanges{{443, 443}}));
  EXPECT_EQ(ParsePorts({"443", "20000-20010, 30000"}, 1),
            (PortRanges{{443, 443}, {20000, 20010}, {30000, 30000}}));
  for (const char* bad : {"0", "5-3", "x", "70000", "1-"}) EXPECT_FALSE(ParsePorts({bad}, 443)) << bad;
}

// A port named twice is one port: there is nothing to hop to, and a pick ends however the list names it.
TEST(Hysteria2Ports, PortsNamedMoreThanOnceCountOnce) {
  const struct {
    std::vector<std::string> Written;
    PortRanges Read;
  } cases[] = {
      {{"443,443"}, {{443, 443}}},
      {{"443-443,443"}, {{443, 443}}},
      {{"443", "443"}, {{443, 443}}},
      {{"443-445,444"}, {{443, 445}}},
      {{"500-600,443-445,444,446"}, {{443, 446}, {500, 600}}},
      {{"65535,1-65535"}, {{1, 65535}}},
  };
  for (const auto& [written, read] : cases) {
    SCOPED_TRACE(Join(written, " "));
    const PortRanges ports = ParsePorts(written, 1).value();
    EXPECT_EQ(ports, read);
    for (const uint16_t current : {uint16_t{0}, read.front().first, read.back().second}) {
      std::set<uint16_t> picked;
      for (int i = 0; i < 200; ++i) picked.insert(PickPort(ports, current));
      if (CountPorts(ports) > 1) {
        EXPECT_FALSE(picked.contains(current)) << current;
      }
      for (const uint16_t port : picked) {
        EXPECT_TRUE(std::ranges::any_of(read, [port](auto range) {
          return range.first <= port && port <= range.second;
        })) << port;
      }
    }
  }
  EXPECT_EQ(CountPorts(ParsePorts({"443-445,444"}, 1).value()), 3u);
  std::set<uint16_t> picked;
  for (int i = 0; i < 200; ++i) picked.insert(PickPort({{443, 445}}, 444));
  EXPECT_EQ(picked, (std::set<uint16_t>{443, 445}));
}

TEST(Hysteria2Ports, EachHopTakesItsIntervalFromTheRange) {
  EXPECT_EQ(HopInterval(0, 0), 30s);
  EXPECT_EQ(HopInterval(12, 0), 12s);
  EXPECT_EQ(HopInterval(12, 5), 12s);
  std::map<Duration, int> seen;
  for (int i = 0; i < 400; ++i) ++seen[HopInterval(8, 15)];
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen.begin()->first, 8s);
  EXPECT_EQ(seen.rbegin()->first, 15s);
}

}  // namespace
}  // namespace fenwa::proxy
