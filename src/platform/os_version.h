#pragma once

#include <string>

namespace fenwa::platform {

// The system's name, version and build, for log headers: "macOS 14.5 (23F79)".
std::string OSVersion();

}  // namespace fenwa::platform
