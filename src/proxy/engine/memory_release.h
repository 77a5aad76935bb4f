#pragma once

#include "proxy/async/event.h"
#include "proxy/async/task.h"
#include "proxy/async/task_group.h"

namespace fenwa::proxy {

// Has the allocator give its free memory back to the system once what the buffers hold has fallen far below
// its peak. The allocator keeps what a burst of traffic took, so without it the process would stay at its
// peak until the engine starts again. It looks a moment after it is told that connections have ended, and
// never while nothing ends. It lives on the instance's loop.
class MemoryRelease {
 public:
  MemoryRelease();

  // A connection has ended.
  void Ended() { ended_.Set(); }

 private:
  Task<> watch();

  Event ended_;
  TaskGroup tasks_;
};

}  // namespace fenwa::proxy
