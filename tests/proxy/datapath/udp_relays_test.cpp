#include "proxy/outbound/udp_relays.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace fenwa::proxy {
namespace {

TEST(UdpRelays, HandOutEachIdOnceAndLetARelayTakeOutOnlyItself) {
  struct Relay {};
  std::array<Relay, 256> all;
  UdpRelays<uint8_t, Relay> relays(255);
  for (Relay& each : all) {
    const auto id = relays.Free();
    ASSERT_TRUE(id);
    EXPECT_EQ(relays.Find(*id), nullptr);
    relays.Put(*id, each);
  }
  EXPECT_EQ(relays.Free(), std::nullopt);
  EXPECT_EQ(relays.Find(255), &all[0]);
  EXPECT_EQ(relays.Find(0), &all[1]);

  // The server ends the first relay's id and another relay gets it before the first one ends.
  relays.Remove(255, all[0]);
  EXPECT_EQ(relays.Free(), 255);
  Relay newer;
  relays.Put(255, newer);
  relays.Remove(255, all[0]);
  EXPECT_EQ(relays.Find(255), &newer);
}

TEST(UdpRelays, CutADatagramIntoTheFewestPiecesThatFit) {
  const struct {
    size_t Size, Header, Limit, Largest;
    std::optional<std::pair<size_t, size_t>> Cut;
  } cases[] = {
      {0, 10, 100, SIZE_MAX, std::pair(90, 1)},
      {90, 10, 100, SIZE_MAX, std::pair(90, 1)},
      {91, 10, 100, SIZE_MAX, std::pair(90, 2)},
      {1000, 10, 100, 50, std::pair(50, 20)},
      {255 * 90, 10, 100, SIZE_MAX, std::pair(90, 255)},
      {255 * 90 + 1, 10, 100, SIZE_MAX, std::nullopt},
      {1, 100, 100, SIZE_MAX, std::nullopt},
  };
  for (const auto& [size, header, limit, largest, expected] : cases) {
    const auto cut = CutDatagram(size, header, limit, largest);
    EXPECT_EQ(cut ? std::optional(std::pair(cut->Piece, cut->Count)) : std::nullopt, expected) << size;
  }
}

}  // namespace
}  // namespace fenwa::proxy
