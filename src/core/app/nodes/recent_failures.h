#pragma once

#include <deque>

#include "base/time.h"

namespace fenwa::app {

// Tells when enough failures have come close together. Its owner locks it.
class RecentFailures {
 public:
  RecentFailures(size_t enough, Duration window) : enough_(enough), window_(window) {}

  // True when, with this one, enough failures are younger than the window.
  bool Note(Instant now) {
    times_.push_back(now);
    if (times_.size() > enough_) times_.pop_front();
    return times_.size() == enough_ && now - times_.front() < window_;
  }
  void Clear() { times_.clear(); }

 private:
  const size_t enough_;
  const Duration window_;
  std::deque<Instant> times_;
};

}  // namespace fenwa::app
