/*
 * Opens a descriptor that stands for a process; one already gone (ESRCH) gives an empty
 * descriptor, not an error.
 */
#include "platform/process_exit.h"

#include <sys/syscall.h>

namespace fenwa::platform {

Result<UniqueFd> WatchProcessExit(pid_t pid) {
  UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!process && errno != ESRCH) return FailErrno("pidfd_open");
  return process;
}

}  // namespace fenwa::platform
