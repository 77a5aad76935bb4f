#pragma once

#include "proxy/async/task.h"
#include "proxy/async/wait_list.h"

namespace fenwa::proxy {

// Owns tasks that run beside their starter and cancels those still running when it ends. Declare it after
// the members that its tasks use. A task must not destroy or cancel its own group.
class TaskGroup {
 public:
  ~TaskGroup() { Cancel(); }

  // The task starts in a later turn of the current loop, so it must own its arguments. Destroying the handle
  // that this answers cancels the task alone, for as long as it has not ended.
  std::coroutine_handle<> Spawn(Task<> task);
  void Cancel();

 private:
  WaitList members_;
};

}  // namespace fenwa::proxy
