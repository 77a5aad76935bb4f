/*
 * Finds the running program's own path by reading the link that /proc keeps for it.
 */
#include "platform/executable.h"

namespace fenwa::platform {

Result<std::filesystem::path> ExecutablePath() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return FailErrno("executable path", error.value());
  return path;
}

}  // namespace fenwa::platform
