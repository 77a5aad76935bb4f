#pragma once

#include <sys/types.h>

#include "base/result.h"
#include "base/unique_fd.h"

namespace fenwa::platform {

// A descriptor that becomes readable when the process ends. Empty when it has ended already.
Result<UniqueFd> WatchProcessExit(pid_t pid);

}  // namespace fenwa::platform
