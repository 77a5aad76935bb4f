#pragma once

#include <optional>

#include <QCoroTask>

#include "desktop/client/core_error.h"

namespace fenwa::desktop {

// Starts when it is called and runs to its end whether or not anyone awaits it. A coroutine takes its
// arguments by value: a reference to a temporary is gone after the first suspension.
using QCoro::Task;

// Thrown into a coroutine whose answer nobody wants any more, because the user has signed out or the
// application is ending. It is no std::exception, so that handlers of failures let it pass.
struct Dropped {};

// The answer, or nothing when the call fails.
template <class T>
Task<std::optional<T>> attempt(Task<T> call) {
  std::optional<T> answer;
  try {
    answer = co_await call;
  } catch (const CoreError&) {
  }
  co_return answer;
}

// Whether the call succeeded.
inline Task<bool> attempt(Task<> call) {
  try {
    co_await call;
  } catch (const CoreError&) {
    co_return false;
  }
  co_return true;
}

}  // namespace fenwa::desktop
