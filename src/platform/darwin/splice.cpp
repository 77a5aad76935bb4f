#include "platform/splice.h"

#include <cerrno>

namespace fenwa::platform {

// This system moves a socket's bytes only through the process, so streams are copied as they always were.
bool CanSplice() { return false; }

Result<SplicePipe> OpenSplicePipe(size_t) { return Fail("this system cannot splice"); }

ssize_t Splice(int, int, size_t) {
  errno = ENOTSUP;
  return -1;
}

}  // namespace fenwa::platform
