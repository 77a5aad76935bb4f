/*
 * Asks the kernel for the executable of the current process, and reports a failure with errno.
 */
#include "platform/executable.h"

#include <libproc.h>
#include <unistd.h>

namespace fenwa::platform {

Result<std::filesystem::path> ExecutablePath() {
  char path[PROC_PIDPATHINFO_MAXSIZE];
  if (::proc_pidpath(::getpid(), path, sizeof path) <= 0) return FailErrno("executable path");
  return path;
}

}  // namespace fenwa::platform
