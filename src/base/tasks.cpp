#include "base/tasks.h"

#include <system_error>
#include <utility>

namespace fenwa {

bool Tasks::Go(Task task) {
  const std::lock_guard lock(mutex_);
  if (stopped_) return false;
  const auto self = running_.emplace(running_.end());
  try {
    *self = std::thread([this, self, task = std::move(task)]() mutable {
      task(source_.Ctx());
      task = nullptr;
      std::unique_lock ending(mutex_);
      std::thread earlier = std::exchange(finished_, std::move(*self));
      running_.erase(self);
      idle_.notify_all();
      ending.unlock();
      if (earlier.joinable()) earlier.join();
    });
  } catch (const std::system_error&) {
    running_.erase(self);
    return false;
  }
  return true;
}

void Tasks::Every(Clock& clock, Duration period, Task tick) {
  Go([&clock, period, tick = std::move(tick)](const Context& ctx) mutable {
    while (clock.Sleep(ctx, period)) tick(ctx);
  });
}

void Tasks::Wait() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_.empty(); });
  std::thread last = std::move(finished_);
  lock.unlock();
  if (last.joinable()) last.join();
}

void Tasks::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  source_.Cancel();
  Wait();
}

}  // namespace fenwa
