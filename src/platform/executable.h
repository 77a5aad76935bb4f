#pragma once

#include <filesystem>

#include "base/result.h"

namespace fenwa::platform {

// The absolute path of this program's file, without symbolic links. It follows the file when that is moved.
Result<std::filesystem::path> ExecutablePath();

}  // namespace fenwa::platform
