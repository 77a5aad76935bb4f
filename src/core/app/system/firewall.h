#pragma once

#include <string>

#include "core/corelog/log.h"
#include "platform/tools.h"

namespace fenwa::app {

// Has the application firewall, when it is on and does not know the program yet, let the local network
// reach it, and tells the user whether that worked. The change outlasts the connection. Needs root.
void AllowLanShare(platform::Tools& tools, corelog::Log& log, const std::string& program);

}  // namespace fenwa::app
