#pragma once

#include <chrono>
#include <cstdint>

namespace fenwa {

using namespace std::chrono_literals;

using Duration = std::chrono::nanoseconds;
using Time = std::chrono::system_clock::time_point;     // a date, which can jump
using Instant = std::chrono::steady_clock::time_point;  // for measuring and for deadlines

inline int64_t Millis(Duration span) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
}
inline int64_t UnixMillis(Time time) { return Millis(time.time_since_epoch()); }
inline int64_t UnixSeconds(Time time) { return UnixMillis(time) / 1000; }

}  // namespace fenwa
