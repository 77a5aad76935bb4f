#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.h"
#include "proxy/async/loop.h"
#include "proxy/async/task.h"
#include "proxy/async/wait_list.h"

namespace fenwa::proxy {

// Loops on threads of their own, to which one loop hands work so as to spread it over the processors: the
// first that is not busy takes it, and the next only once it is. Made, used and destroyed on the loop that
// hands the work over.
class LoopPool {
 public:
  // The loop is busy enough to hand work over once its last wait has brought `busyTurnNotices` notices or
  // more.
  static Result<std::unique_ptr<LoopPool>> Start(size_t count, size_t busyTurnNotices);
  ~LoopPool() { Stop(); }

  // Whether the calling loop, in its last turn, was busy enough to hand work over.
  bool CallerIsBusy() const;

  // Cancels what runs there and ends the threads; after that the pool's loops take no more work.
  void Stop();
  // The loop to hand work to next.
  Loop& Next();

 private:
  std::vector<std::unique_ptr<Loop>> loops_;
  size_t next_ = 0;
  size_t busyTurnNotices_ = 0;
};

namespace detail {
struct Handover;
}

// The way back from work handed to another loop to the task that handed it over, for what the work learns on
// the way: `Tell` runs `news` on that task's loop in a later turn, or drops it once the task has stopped
// waiting, so `news` may use what the task holds. News told before the work ends arrive before its end.
class WayBack {
 public:
  explicit WayBack(std::shared_ptr<detail::Handover> handover) : handover_(std::move(handover)) {}
  void Tell(std::move_only_function<void()> news) const;

 private:
  std::shared_ptr<detail::Handover> handover_;
};

namespace detail {

// What every `RunOn` shares: the work goes over, and its end comes back.
class Handing {
 public:
  explicit Handing(Loop& there);
  Handing(const Handing&) = delete;
  Handing& operator=(const Handing&) = delete;
  ~Handing();

  WayBack Back() const { return WayBack(handover_); }
  // Once.
  void Start(Task<> work);

  bool await_ready() const;
  void await_suspend(std::coroutine_handle<> caller);
  bool Finished() const;

 private:
  Loop& there_;
  std::shared_ptr<Handover> handover_;
  Waiter waiter_;
};

template <class T>
Task<> keepAnswer(Task<T> work, std::shared_ptr<std::optional<T>> answer) {
  answer->emplace(co_await work);
}

}  // namespace detail

// The one way in which a loop hands work to another and has its end back. `co_await RunOn<T>(there, work)`
// runs `work` on `there`, a loop of a pool, and answers what it answered once it has ended, or none when it
// did not run to its end; `RunOn<>` answers whether it did. Cancelling the caller cancels `work` in a later
// turn of `there`, so `work` must own whatever it uses there; when the pool stops first, `work` is cancelled
// too, or never starts. A socket goes over released by its loop and adopted by the other
// (`Descriptor::Release`, `Adopt`), and so comes back in an answer.
template <class T = void>
class RunOn {
 public:
  RunOn(Loop& there, Task<T> work) : RunOn(there) { Start(std::move(work)); }
  // For work that is made with the way back, and then started: `RunOn<T> handing(there);
  // handing.Start(work(handing.Back()));`, once, before it is awaited.
  explicit RunOn(Loop& there) : answer_(newAnswer()), handing_(there) {}
  WayBack Back() const { return handing_.Back(); }
  void Start(Task<T> work) { handing_.Start(wrap(std::move(work))); }

  bool await_ready() const { return handing_.await_ready(); }
  void await_suspend(std::coroutine_handle<> caller) { handing_.await_suspend(caller); }
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> await_resume() {
    if constexpr (std::is_void_v<T>) {
      return handing_.Finished();
    } else {
      if (!handing_.Finished()) return std::nullopt;
      return std::move(*answer_);
    }
  }

 private:
  struct Nothing {};
  using Answer = std::conditional_t<std::is_void_v<T>, Nothing, std::shared_ptr<std::optional<T>>>;

  static Answer newAnswer() {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::make_shared<std::optional<T>>();
    }
  }

  Task<> wrap(Task<T> work) {
    if constexpr (std::is_void_v<T>) {
      return work;
    } else {
      return detail::keepAnswer(std::move(work), answer_);
    }
  }

  Answer answer_;
  detail::Handing handing_;
};

}  // namespace fenwa::proxy
