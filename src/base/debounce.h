#pragma once

#include <mutex>
#include <optional>

#include "base/tasks.h"

namespace fenwa {

// Runs an action once a burst of triggers has been quiet for a while. It has no thread while nothing is due.
// Like Tasks, it is declared after everything that the action uses.
class Debounce {
 public:
  Debounce(Clock& clock, Duration quiet, std::function<void(const Context&)> action)
      : clock_(clock), quiet_(quiet), action_(std::move(action)) {}

  void Trigger();

 private:
  // What is left of the quiet time; when nothing is, the next trigger begins a new burst.
  Duration remaining();

  Clock& clock_;
  const Duration quiet_;
  const std::function<void(const Context&)> action_;
  std::mutex mutex_;
  std::optional<Instant> due_;
  Tasks tasks_;
};

}  // namespace fenwa
