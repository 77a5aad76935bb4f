/*
 * Keeps each waiting coroutine in a map under a fresh id until its wake-up call or dropAll()
 * resumes it.
 */
#include "desktop/client/waits.h"

#include <coroutine>
#include <utility>

namespace fenwa::desktop {

struct Waits::Wait {
  std::coroutine_handle<> waiter;  // Null once it has been resumed.
  bool dropped = false;

  void resume() { std::exchange(waiter, nullptr).resume(); }
};

Task<> Waits::until(std::function<void(Wake)> start) {
  struct Suspension : std::suspend_always {
    Wait* wait;

    void await_suspend(std::coroutine_handle<> waiter) const { wait->waiter = waiter; }
  };

  const auto wait = std::make_shared<Wait>();
  const quint64 id = ++lastId_;
  waits_.emplace(id, wait);
  start([this, id, wait] {
    if (!wait->waiter) return;
    // Taken off the map before it resumes, since the coroutine runs on inside resume() and may end
    // this object.
    waits_.erase(id);
    wait->resume();
  });
  co_await Suspension{{}, wait.get()};
  if (wait->dropped) throw Dropped();
}

void Waits::dropAll() {
  // Empties the map first, so that a resumed coroutine can add waits without disturbing this loop.
  for (const auto& [id, wait] : std::exchange(waits_, {})) {
    wait->dropped = true;
    wait->resume();
  }
}

}  // namespace fenwa::desktop
