#pragma once

#include "proxy/async/task.h"
#include "proxy/async/task_group.h"

namespace fenwa::proxy {

// Has the allocator give its free memory back to the system once what the buffers hold has fallen far below
// its peak. The allocator keeps what a burst of traffic took, so without it the process would stay at its
// peak until the engine starts again. It lives on the instance's loop.
class MemoryRelease {
 public:
  MemoryRelease();

 private:
  Task<> watch();

  TaskGroup tasks_;
};

}  // namespace fenwa::proxy
