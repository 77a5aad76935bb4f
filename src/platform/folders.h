#pragma once

#include <filesystem>

#include "base/result.h"

namespace fenwa::platform {

// Where this user's programs keep their data.
Result<std::filesystem::path> UserSupportFolder();

// Where services keep the data of the whole computer.
std::filesystem::path MachineSupportFolder();

// Where this user's programs keep their logs.
Result<std::filesystem::path> UserLogFolder();

// HOME, or else the home folder in the user's account record.
Result<std::filesystem::path> HomeFolder();

// TMPDIR, or "/tmp" when that is empty.
std::filesystem::path TemporaryFolder();

}  // namespace fenwa::platform
