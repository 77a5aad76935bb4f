#pragma once

#include <functional>
#include <memory>

#include "base/result.h"
#include "base/time.h"
#include "proxy/async/event.h"
#include "proxy/async/race.h"
#include "proxy/async/task_group.h"

namespace fenwa::proxy {

// The one connection that all the dials of a node share, made anew when there is none or it has closed. Dials
// that come while it is being made wait for that attempt, which outlives the dial that began it and ends
// within its time limit, so a server that never answers holds the node up no longer than that. `T` has
// `bool Closed() const`. The opener may refer to its owner, which must declare this member after what the
// opener uses.
template <class T>
class SharedConnection {
 public:
  using Opener = std::function<Task<Result<std::shared_ptr<T>>>()>;

  SharedConnection(Duration limit, Opener open) : limit_(limit), open_(std::move(open)) {}

  Task<Result<std::shared_ptr<T>>> Get() {
    if (current_ && !current_->Closed()) co_return current_;
    if (!attempt_) {
      attempt_ = std::make_shared<Attempt>();
      tasks_.Spawn(make(attempt_));
    }
    const std::shared_ptr<Attempt> attempt = attempt_;
    co_await attempt->Done.Wait();
    co_return attempt->Made;
  }

  // The last connection made, closed or not; null before the first.
  const std::shared_ptr<T>& Current() const { return current_; }

 private:
  struct Attempt {
    Event Done;
    Result<std::shared_ptr<T>> Made;
  };

  Task<> make(std::shared_ptr<Attempt> attempt) {
    attempt->Made = co_await WithTimeout(limit_, open_());
    if (attempt->Made) current_ = *attempt->Made;
    attempt_.reset();
    attempt->Done.Set();
  }

  Duration limit_;
  Opener open_;
  std::shared_ptr<T> current_;
  std::shared_ptr<Attempt> attempt_;
  TaskGroup tasks_;  // Last, so that an attempt ends before what it uses.
};

}  // namespace fenwa::proxy
