#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "base/time.h"

namespace fenwa {

// What travels with one piece of work: when to give up, whether it was cancelled, and the user's language.
// A value, cheap to copy and safe to share between threads. The default one never ends. Deadlines bound real
// waits, so they are in real time; timers belong to a Clock.
class Context {
  struct State;

 public:
  // While it lives its function runs on cancellation; once it is destroyed the function is not running.
  using Subscription = std::shared_ptr<void>;

  // A copy that ends after `timeout` at the latest.
  [[nodiscard]] Context WithTimeout(Duration timeout) const;

  bool Cancelled() const;
  bool Done() const;  // cancelled, or past the deadline
  // Success while not done, else "context canceled" or "context deadline exceeded".
  Result<> Check() const;

  std::optional<Instant> Deadline() const { return deadline_; }
  // The time until the deadline, at most `limit` and never negative.
  Duration Remaining(Duration limit = 24h) const;

  // Runs `action` on the cancelling thread, or at once when already cancelled; a deadline does not run it.
  // The action must be brief and must not destroy its own subscription.
  [[nodiscard]] Subscription OnCancel(std::function<void()> action) const;

  // Waits on `changed` until `ready` holds (true) or the context ends (false). As with any condition
  // variable the lock is released meanwhile. Do not cancel the context while holding that mutex.
  bool Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
            const std::function<bool()>& ready) const;
  // Blocks until the context ends.
  void Wait() const;
  // Waits until `fd` has one of poll's `events`, an error or a hang-up; fails when the context ends first.
  Result<> WaitFd(int fd, short events) const;

  std::string Language;  // "Content-Language" of panel requests; empty for the default
  std::string Referer;   // "Referer" of panel requests; empty for none

 private:
  friend class CancelSource;

  std::shared_ptr<State> state_;
  std::optional<Instant> deadline_;
};

// A context that ends with its parent, on Cancel, or when this object is destroyed.
class CancelSource {
 public:
  explicit CancelSource(Context parent = {});
  CancelSource(const CancelSource&) = delete;
  CancelSource& operator=(const CancelSource&) = delete;
  ~CancelSource() { Cancel(); }

  const Context& Ctx() const { return context_; }
  void Cancel();

 private:
  Context context_;
  Context::Subscription parent_;
};

}  // namespace fenwa
