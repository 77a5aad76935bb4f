#pragma once

#include <array>
#include <concepts>

#include "base/result.h"
#include "base/time.h"
#include "proxy/async/loop.h"
#include "proxy/async/task.h"
#include "proxy/failures.h"

namespace fenwa::proxy {
namespace detail {

template <class T, size_t N>
class FirstDone {
 public:
  explicit FirstDone(const std::array<Task<T>*, N>& tasks) : tasks_(tasks) {}

  bool await_ready() {
    for (Task<T>* task : tasks_) {
      if (task->await_ready()) return true;
    }
    return false;
  }
  void await_suspend(std::coroutine_handle<> caller) {
    for (Task<T>* task : tasks_) task->await_suspend(caller);
  }
  T await_resume() {
    size_t winner = 0;
    while (!tasks_[winner]->Done()) ++winner;
    // The losers must be gone before anything else can resume one of them.
    for (size_t i = 0; i < N; ++i) {
      if (i != winner) Task<T> loser = std::move(*tasks_[i]);
    }
    return tasks_[winner]->await_resume();
  }

 private:
  std::array<Task<T>*, N> tasks_;
};

template <class T>
Task<Result<T>> FailAfter(Duration limit) {
  co_await Sleep(limit);
  co_return Fail(std::string(failure::kTimeout));
}

}  // namespace detail

// Starts the tasks in order and answers as the first to finish does; the others are cancelled.
template <class T, std::same_as<Task<T>>... Others>
Task<T> Race(Task<T> first, Others... others) {
  const std::array<Task<T>*, 1 + sizeof...(others)> tasks = {&first, &others...};
  detail::FirstDone race(tasks);
  co_return co_await race;
}

// Cancels the task and fails with "i/o timeout" when it takes longer than `limit`.
template <class T>
Task<Result<T>> WithTimeout(Duration limit, Task<Result<T>> task) {
  return Race(std::move(task), detail::FailAfter<T>(limit));
}

}  // namespace fenwa::proxy
