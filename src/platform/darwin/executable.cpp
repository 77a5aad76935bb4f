#include "platform/executable.h"

#include <mach-o/dyld.h>
#include <sys/param.h>

namespace fenwa::platform {

Result<std::filesystem::path> ExecutablePath() {
  char started[MAXPATHLEN];
  uint32_t size = sizeof started;
  if (::_NSGetExecutablePath(started, &size) != 0) return FailErrno("executable path", ENAMETOOLONG);
  std::error_code error;
  auto path = std::filesystem::canonical(started, error);
  if (error) return FailErrno("executable path", error.value());
  return path;
}

}  // namespace fenwa::platform
