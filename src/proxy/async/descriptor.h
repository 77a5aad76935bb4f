#pragma once

#include <coroutine>
#include <cstdint>
#include <utility>

#include "base/result.h"
#include "base/unique_fd.h"
#include "proxy/async/wait_list.h"

namespace fenwa::proxy {

class Loop;

// A non-blocking file descriptor that the current loop watches, from the start to the end, for both
// directions. Tasks wait for readiness and then make the system call themselves, so no buffer is tied up
// while nothing happens.
//
// A wait ends on readiness that came after the last wait on that side: so a task waits only once a call has
// found nothing to do (would block) or read less than it asked of a stream, or before its first call. One
// that stops early, with bytes still to read, takes its turn with `Yield` instead. The end of input and
// a broken connection stay ready. Readiness may be spurious, and a wait always gives the other tasks a turn.
class Descriptor {
 public:
  // What the loop knows of one direction.
  struct Side {
    WaitList Waiting;
    bool Ready = false;  // Readiness came that no wait has ended on yet.
    bool Ended = false;  // And stays: the end of input, or a failure.
  };

  class Awaiter : public std::suspend_always {
   public:
    // A turn that `yielding` takes only lets the other tasks go first.
    Awaiter(Loop& loop, uint64_t token, bool writing, bool yielding = false)
        : loop_(loop), token_(token), writing_(writing), yielding_(yielding) {}
    void await_suspend(std::coroutine_handle<> coroutine);
    void await_resume();

   private:
    Loop& loop_;
    uint64_t token_;
    bool writing_;
    bool yielding_;
    Waiter waiter_;
  };

  static Result<Descriptor> Watch(UniqueFd fd);
  // One that no loop watches yet, as `Release` leaves it: the loop that first waits on it, or `Adopt`s it,
  // watches it from then on. So a socket that is only passed through a loop costs that loop nothing.
  static Descriptor Unwatched(UniqueFd fd) { return {std::move(fd), nullptr, 0}; }
  Descriptor(Descriptor&&) = default;
  ~Descriptor();

  int Get() const { return fd_.Get(); }
  Awaiter Readable() { return awaiter(false, false); }
  Awaiter Writable() { return awaiter(true, false); }
  // The rule above, for a task that reads on and on: `ReadTurn` waits for readiness when the last read found
  // nothing, or less than it asked of a stream (`Drained(true)`, as a descriptor starts), and otherwise lets
  // the other tasks go first, since no notice will come of what that read left. Either way the next read
  // says again.
  Awaiter ReadTurn() { return awaiter(false, !std::exchange(drained_, false)); }
  bool Drained() const { return drained_; }
  void Drained(bool drained) { drained_ = drained; }
  // For an owner that has chosen to let input gather before it reads again: the loop hears nothing of it
  // meanwhile, and then, once reading is let go, of all that has come.
  Result<> HoldReading(bool held);

  // Hands the descriptor to another loop: `Release` on this one's thread, with no task waiting on it, and
  // then `Adopt` on the other's, or a wait there. Nothing may wait on it in between. Notices are not lost on
  // the way. Releasing one that no loop watches does nothing.
  void Release();
  Result<> Adopt();

 private:
  Descriptor(UniqueFd fd, Loop* loop, uint64_t token) : fd_(std::move(fd)), loop_(loop), token_(token) {}

  Awaiter awaiter(bool writing, bool yielding) {
    if (!loop_) [[unlikely]]
      return watchHere(writing);
    return {*loop_, token_, writing, yielding};
  }
  // For a wait on a descriptor that no loop watches yet.
  Awaiter watchHere(bool writing);

  UniqueFd fd_;
  Loop* loop_;  // None while no loop watches it.
  uint64_t token_;
  bool drained_ = true;
};

}  // namespace fenwa::proxy
