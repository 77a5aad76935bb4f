#pragma once

#include <functional>
#include <ostream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "base/result.h"
#include "base/time.h"

namespace fenwa {

inline void PrintTo(const Error& error, std::ostream* out) {
  *out << error.Message << " [" << error.Kind << "]";
}

namespace testing {

// Polls until the condition holds; false when it still does not after `limit`.
[[nodiscard]] inline bool Eventually(const std::function<bool()>& condition, Duration limit = 30s) {
  const Instant deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The result's value; a failure ends the test with its message.
template <class T>
T Must(Result<T> result) {
  if (!result) throw std::runtime_error(result.error().Message);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// The failure's message, or "(no error)".
template <class T>
std::string ErrorOf(const Result<T>& result) {
  return result ? "(no error)" : result.error().Message;
}

}  // namespace testing
}  // namespace fenwa
