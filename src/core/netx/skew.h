#pragma once

#include <functional>
#include <mutex>

#include "base/clock.h"
#include "core/netx/hooks.h"
#include "core/netx/http.h"

namespace fenwa::netx {

// How far the network's time is ahead of this computer's. Less than two minutes counts as nothing, and so
// does a measurement that has grown old: the user may have set the clock since.
class Skew {
 public:
  explicit Skew(Clock& clock) : clock_(clock) {}

  Duration Current() const;
  // Takes the date of an answer that has just arrived; false when it has none.
  bool Measure(const Response& response);

  Hooks<void(Duration)> Noticed;  // a correction became needed where none was

 private:
  Clock& clock_;
  mutable std::mutex mutex_;
  Duration skew_{};
  Instant measured_;
};

}  // namespace fenwa::netx
