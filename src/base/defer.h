#pragma once

#include <utility>

namespace fenwa {

// Calls a function when the scope ends.
template <class F>
class [[nodiscard]] Defer {
 public:
  explicit Defer(F action) : action_(std::move(action)) {}
  Defer(const Defer&) = delete;
  Defer& operator=(const Defer&) = delete;
  ~Defer() { action_(); }

 private:
  F action_;
};

}  // namespace fenwa
