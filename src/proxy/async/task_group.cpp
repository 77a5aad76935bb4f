#include "proxy/async/task_group.h"

#include "proxy/async/loop.h"

namespace fenwa::proxy {
namespace {

// A coroutine that nobody awaits: it frees itself, and so leaves its group, when it returns.
struct Member {
  struct promise_type : detail::PooledFrame {
    Member get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }

    Waiter place;
  };

  std::coroutine_handle<promise_type> coroutine;
};

Member run(Task<> task) {
  co_await Yield();
  co_await task;
}

}  // namespace

std::coroutine_handle<> TaskGroup::Spawn(Task<> task) {
  const auto coroutine = run(std::move(task)).coroutine;
  members_.Push(coroutine.promise().place, coroutine);
  return coroutine;
}

void TaskGroup::Cancel() {
  while (!members_.Empty()) members_.Pop().destroy();
}

}  // namespace fenwa::proxy
