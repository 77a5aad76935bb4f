#pragma once

#include <coroutine>
#include <memory>
#include <vector>

#include "base/result.h"
#include "proxy/async/loop.h"
#include "proxy/async/task.h"
#include "proxy/async/wait_list.h"

namespace fenwa::proxy {

// Loops on threads of their own, to which one loop hands work so as to spread it over the processors, to
// each in turn. Made, used and destroyed on the loop that hands the work over.
class LoopPool {
 public:
  // The loop is busy enough to hand work over once it has had `busyLoop` notices or more in a turn.
  static Result<std::unique_ptr<LoopPool>> Start(size_t count, size_t busyLoop);
  ~LoopPool() { Stop(); }

  // Whether the calling loop, in its last turn, was busy enough to hand work over.
  bool CallerIsBusy() const;

  // Cancels what runs there and ends the threads; after that the pool's loops take no more work.
  void Stop();
  Loop& Next() { return *loops_[next_++ % loops_.size()]; }

 private:
  std::vector<std::unique_ptr<Loop>> loops_;
  size_t next_ = 0;
  size_t busyLoop_ = 0;
};

namespace detail {
struct Handover;
}

// `co_await RunOn(there, work)` runs `work` on `there`, a loop of a pool, and answers once it has ended:
// true when it ran to its end. Cancelling the caller cancels `work` in a later turn of `there`, so `work`
// must own whatever it uses. When the pool stops first, `work` is cancelled too, or never starts.
class RunOn {
 public:
  RunOn(Loop& there, Task<> work);
  RunOn(const RunOn&) = delete;
  RunOn& operator=(const RunOn&) = delete;
  ~RunOn();

  bool await_ready() const;
  void await_suspend(std::coroutine_handle<> caller);
  bool await_resume() const;

 private:
  Loop& there_;
  std::shared_ptr<detail::Handover> handover_;
  Waiter waiter_;
};

}  // namespace fenwa::proxy
