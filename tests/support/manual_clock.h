#pragma once

#include <condition_variable>
#include <mutex>
#include <set>

#include "base/clock.h"

namespace fenwa::testing {

// A clock that moves only when told to. It starts at 2026-01-01 00:00 UTC.
class ManualClock final : public Clock {
 public:
  Time Now() const override;
  Instant Steady() const override;
  bool Sleep(const Context& ctx, Duration span) override;

  // Moves the time on and wakes the tasks whose sleep is over.
  void Advance(Duration span);
  // Waits until `count` tasks sleep towards a time still to come; throws when they do not within 30 s.
  void WaitForSleepers(size_t count = 1);
  // One whole round of periodic tasks: waits for them to sleep, advances, and waits until they sleep again.
  void Tick(Duration span, size_t sleepers = 1);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Duration elapsed_{};
  std::multiset<Duration> alarms_;
};

}  // namespace fenwa::testing
