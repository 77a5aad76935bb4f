#pragma once

#include <functional>
#include <memory>

#include "base/result.h"
#include "base/time.h"
#include "proxy/async/event.h"
#include "proxy/async/race.h"
#include "proxy/async/task_group.h"

namespace fenwa::proxy {

// How the latest uses of one connection went. A connection on which new streams or dials keep running out of
// time, none answered in between, is stuck, with its flow-control credit used up or its server gone quiet,
// even while keep-alives hold it open.
class StallCount {
 public:
  static constexpr int kStalled = 3;

  void Answered() { inARow_ = 0; }
  void TimedOut() { ++inARow_; }
  bool Stalled() const { return inARow_ >= kStalled; }

 private:
  int inARow_ = 0;
};

// The one connection that all the dials of a node share, made anew when there is none, it has closed or it
// has stalled; a stalled one is closed first, which fails the relays that wait on it in vain. Dials that come
// while it is being made wait for that attempt, which outlives the dial that began it and ends within its
// time limit, so a server that never answers holds the node up no longer than that. `T` has
// `bool Closed() const`, `bool Stalled() const` and `void Close()`. The opener may refer to its owner, which
// must declare this member after what the opener uses.
template <class T>
class SharedConnection {
 public:
  using Opener = std::function<Task<Result<std::shared_ptr<T>>>()>;

  SharedConnection(Duration limit, Opener open) : limit_(limit), open_(std::move(open)) {}

  Task<Result<std::shared_ptr<T>>> Get() {
    if (current_ && !current_->Closed()) {
      if (!current_->Stalled()) co_return current_;
      current_->Close();
    }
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
