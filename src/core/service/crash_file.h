#pragma once

#include <filesystem>

#include "core/corelog/log.h"

namespace fenwa::service {

// From now on a crash of this process writes its signal and stack to "core-crash.log" in the folder. What an
// earlier process wrote there moves to "core-crash.txt", and the log is told. Call it once.
void ArmCrashFile(const std::filesystem::path& folder, corelog::Log& log);

}  // namespace fenwa::service
