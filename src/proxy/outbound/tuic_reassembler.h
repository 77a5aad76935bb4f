#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "proxy/outbound/tuic_command.h"

namespace fenwa::proxy::tuic {

// Puts the datagrams of one association back together from their fragments, in whatever order these arrive.
// Its memory stays bounded whatever the server sends: at most `kMaxPending` datagrams wait for fragments,
// none may grow longer than a UDP datagram can be, and one whose fragments stop coming is dropped after
// `kStale`, or sooner when newer ones need its place.
class Reassembler {
 public:
  static constexpr size_t kMaxPending = 8;
  static constexpr Duration kStale = 10s;

  // The datagram that the fragment completes, valid until the next call; none while fragments are missing
  // or when the fragment is dropped. `payload` is the fragment's own, of `fragment.Size` bytes.
  std::optional<std::string_view> Add(const Fragment& fragment, std::string_view payload, Instant now);

 private:
  struct Pending {
    uint16_t Packet = 0;
    uint8_t Count = 0;
    uint8_t Received = 0;
    std::bitset<256> Have;
    std::vector<std::string> Pieces;
    size_t Bytes = 0;
    Instant Begun;
  };

  std::vector<Pending> pending_;  // The oldest first.
  std::string whole_;
};

}  // namespace fenwa::proxy::tuic
