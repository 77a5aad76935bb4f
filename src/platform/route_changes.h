#pragma once

#include "base/result.h"
#include "base/unique_fd.h"

namespace fenwa::platform {

// A non-blocking socket that becomes readable when links, addresses or routes change.
Result<UniqueFd> OpenRouteSocket();

// Reads all that the socket holds. True when a physical interface's link or addresses changed, or when
// reports were lost; what a tunnel does to itself does not count.
bool DrainRouteSocket(int socket);

}  // namespace fenwa::platform
