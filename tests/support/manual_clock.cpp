/*
 * Keeps time as one duration, which only Advance moves, and derives both the wall clock and the
 * steady clock from it. Sleep records its wake-up time among the alarms, and WaitForSleepers
 * counts those; one mutex guards both, and one condition variable carries the news in both
 * directions.
 */
#include "support/manual_clock.h"

#include <stdexcept>
#include <utility>

namespace fenwa::testing {

Time ManualClock::Now() const {
  const std::lock_guard lock(mutex_);
  return std::chrono::sys_days(2026y / 1 / 1) + std::chrono::duration_cast<Time::duration>(elapsed_);
}

Instant ManualClock::Steady() const {
  const std::lock_guard lock(mutex_);
  return Instant(24h * 365) + elapsed_;
}

bool ManualClock::Sleep(const Context& ctx, Duration span) {
  std::unique_lock lock(mutex_);
  const auto alarm = alarms_.insert(elapsed_ + span);
  changed_.notify_all();
  ctx.Wait(lock, changed_, [&] { return elapsed_ >= *alarm; });
  alarms_.erase(alarm);
  return !ctx.Done();
}

void ManualClock::Advance(Duration span) {
  const std::lock_guard lock(mutex_);
  elapsed_ += span;
  changed_.notify_all();
}

void ManualClock::WaitForSleepers(size_t count) {
  std::unique_lock lock(mutex_);
  const auto asleep = [&] {
    // An alarm that is already due does not count, though its task may not have woken yet: at 5 s,
    // alarms for 5 s and 8 s make one sleeper. Without this, Tick's second wait could end on the
    // old sleeps.
    return std::cmp_greater_equal(std::distance(alarms_.upper_bound(elapsed_), alarms_.end()), count);
  };
  if (!changed_.wait_for(lock, 30s, asleep)) throw std::runtime_error("too few tasks sleep on the clock");
}

void ManualClock::Tick(Duration span, size_t sleepers) {
  WaitForSleepers(sleepers);
  Advance(span);
  WaitForSleepers(sleepers);
}

}  // namespace fenwa::testing
