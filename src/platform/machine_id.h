#pragma once

#include <string>

#include "base/result.h"

namespace fenwa::platform {

// A text that names this computer and survives restarts. Never empty.
Result<std::string> MachineId();

}  // namespace fenwa::platform
