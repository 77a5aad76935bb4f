#pragma once

#include <coroutine>
#include <cstdint>

#include "base/time.h"
#include "proxy/async/task.h"
#include "proxy/async/wait_list.h"
#include "proxy/engine/tracker.h"

namespace fenwa::proxy {

// Waits until a meter has stood still for `limit`, which it notices a quarter of that late at most and never
// early: `co_await Silence(meter, limit)`. The meter must outlive the wait.
//
// An open connection is idle most of its life, so a wait costs no timer of its own: the waits of one loop
// that share a limit are checked together, every quarter of it, by one task that runs while there are any.
// A wait whose task is cancelled simply leaves them. A wait that begins while its loop ends ends at once.
class Silence : public std::suspend_always {
 public:
  Silence(const Meter& meter, Duration limit) : meter_(meter), limit_(limit) {}
  Silence(const Silence&) = delete;
  Silence& operator=(const Silence&) = delete;
  ~Silence() { leave(); }

  bool await_suspend(std::coroutine_handle<> coroutine);

 private:
  struct Round;
  struct Rounds;

  // Rounds are few, one for each limit in use, and each stays in its place once made; the loop holds them.
  static Round* roundFor(Duration limit);
  static Task<> tick(Round& round);
  void leave();
  void unlink();
  // True once the meter has shown the same count `kChecks` times in a row.
  bool check();

  const Meter& meter_;
  Duration limit_;
  Round* round_ = nullptr;  // While it waits in one.
  Silence* previous_ = nullptr;
  Silence* next_ = nullptr;
  int64_t seen_ = -1;  // No count yet, so the first check never counts as a quiet one.
  int quiet_ = 0;
  Waiter waiter_;
  std::coroutine_handle<> coroutine_;
};

}  // namespace fenwa::proxy
