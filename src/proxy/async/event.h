#pragma once

#include "proxy/async/loop.h"
#include "proxy/async/task.h"
#include "proxy/async/wait_list.h"

namespace fenwa::proxy {

// A flag that tasks of one loop wait for. `Set` never runs them itself: they go on in a later turn.
class Event {
 public:
  void Set() {
    set_ = true;
    if (!waiting_.Empty()) Loop::Current().Wake(waiting_);
  }
  void Reset() { set_ = false; }
  bool IsSet() const { return set_; }

  // Returns at once when the flag is set, else after the next `Set`.
  Task<> Wait() {
    if (!set_) co_await waiting_.Wait();
  }

 private:
  bool set_ = false;
  WaitList waiting_;
};

}  // namespace fenwa::proxy
