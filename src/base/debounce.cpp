/*
 * Delays an action: a burst's first trigger starts a task, and later ones just move its due time
 * on.
 */
#include "base/debounce.h"

#include <utility>

namespace fenwa {

void Debounce::Trigger() {
  const std::lock_guard lock(mutex_);
  if (std::exchange(due_, clock_.Steady() + quiet_)) return;
  const bool started = tasks_.Go([this](const Context& ctx) {
    for (Duration left = remaining(); left > 0s; left = remaining()) {
      if (!clock_.Sleep(ctx, left)) return;
    }
    action_(ctx);
  });
  if (!started) due_.reset();
}

Duration Debounce::remaining() {
  const std::lock_guard lock(mutex_);
  const Duration left = *due_ - clock_.Steady();
  // Cleared under the lock, so a later trigger starts a new task.
  if (left <= 0s) due_.reset();
  return left;
}

}  // namespace fenwa
