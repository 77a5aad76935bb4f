#include "desktop/model/rate_meter.h"

#include <algorithm>

namespace fenwa::desktop {
namespace {

// Answers that arrive in a burst must not be divided by almost nothing.
constexpr double kShortestSeconds = 0.2;

}  // namespace

void RateMeter::sample(const Traffic& counters, Scheduler::Time at) {
  // A counter falls when the engine has been restarted.
  if (!last_ || counters.down < last_->down || counters.up < last_->up) {
    clear();
  } else {
    const double seconds = std::max(std::chrono::duration<double>(at - lastAt_).count(), kShortestSeconds);
    down_ = (static_cast<double>(counters.down) - static_cast<double>(last_->down)) / seconds;
    up_ = (static_cast<double>(counters.up) - static_cast<double>(last_->up)) / seconds;
  }
  last_ = counters;
  lastAt_ = at;
}

void RateMeter::clear() {
  down_ = 0;
  up_ = 0;
  last_.reset();
}

}  // namespace fenwa::desktop
