#pragma once

#include <string>

namespace fenwa::protocol {

// The host (with a port, when it has one) of the Crisp service's chat pages. It is the build setting
// FENWA_CHAT_HOST, unless the environment variable of that name points it at a server on this machine.
std::string ChatHost();

}  // namespace fenwa::protocol
