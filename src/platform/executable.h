#pragma once

#include <filesystem>

#include "base/result.h"

namespace fenwa::platform {

// The absolute path from which this program was started, without symbolic links.
Result<std::filesystem::path> ExecutablePath();

}  // namespace fenwa::platform
