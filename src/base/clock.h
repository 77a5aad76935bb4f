#pragma once

#include "base/context.h"
#include "base/time.h"

namespace fenwa {

// The time that timers and time stamps see. Tests inject a clock that they advance by hand.
class Clock {
 public:
  virtual ~Clock() = default;

  virtual Time Now() const = 0;
  virtual Instant Steady() const = 0;
  // Waits for `span` to pass on this clock; false when the context ended first.
  virtual bool Sleep(const Context& ctx, Duration span) = 0;

  static Clock& System();
};

}  // namespace fenwa
