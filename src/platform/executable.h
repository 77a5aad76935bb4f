#pragma once

#include <filesystem>

#include "base/result.h"

namespace fenwa::platform {

// The absolute path of this program's file, without symbolic links. Ask early: the answer for a file that has
// since been moved or replaced differs between systems.
Result<std::filesystem::path> ExecutablePath();

}  // namespace fenwa::platform
