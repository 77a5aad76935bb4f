#pragma once

#include <string>

#include "base/result.h"

namespace fenwa::platform {

// Makes an unconnected IPv4 or IPv6 socket leave through the named interface, whatever the routes say.
Result<> BindToInterface(int socket, const std::string& name);

}  // namespace fenwa::platform
