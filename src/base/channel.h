#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "base/context.h"

namespace fenwa {

// A queue through which tasks report. Sending never blocks. Declare it before the Tasks that send to it.
template <class T>
class Channel {
 public:
  void Send(T value) {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(value));
    arrived_.notify_all();
  }

  // The oldest value; none when the context ends while the queue is empty.
  std::optional<T> Receive(const Context& ctx) {
    std::unique_lock lock(mutex_);
    if (!ctx.Wait(lock, arrived_, [this] { return !queue_.empty(); })) return std::nullopt;
    std::optional<T> value(std::in_place, std::move(queue_.front()));
    queue_.pop_front();
    return value;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<T> queue_;
};

}  // namespace fenwa
