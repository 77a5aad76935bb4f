#pragma once

#include <cstddef>

#include "base/time.h"

namespace fenwa::proxy {

// Whether what arrives on a socket is a download. Waking up costs more than the bytes do, so a bulk socket
// lets its bytes gather for `kGatherTime` before it reads again, and reads them in large pieces. An arrival
// is judged by the largest piece it brought: small ones are acknowledgements, pings and conversation, of
// which one alone is the other side's answer to ours and two in a row end the download. No conversation
// carries `kRun` bytes in large pieces.
class BulkRun {
 public:
  static constexpr size_t kSmallPiece = 1000;
  static constexpr size_t kRun = 1 << 20;
  static constexpr Duration kGatherTime = std::chrono::microseconds(500);

  void Note(size_t bytes, size_t largestPiece) {
    smallArrivals_ = largestPiece < kSmallPiece ? smallArrivals_ + 1 : 0;
    run_ = smallArrivals_ < 2 ? run_ + bytes : 0;
  }
  // The burst is over: the next bytes, however few, are read as soon as they come.
  void End() { run_ = 0; }
  bool Bulk() const { return run_ >= kRun; }

 private:
  size_t run_ = 0;              // Bytes since the last two small arrivals in a row.
  unsigned smallArrivals_ = 0;  // In a row.
};

}  // namespace fenwa::proxy
