#pragma once

#include "base/result.h"
#include "base/unique_fd.h"

namespace fenwa::platform {

// A non-blocking socket that becomes readable when links, addresses or routes change.
Result<UniqueFd> OpenRouteSocket();

// Reads all that the socket holds. True when a physical interface's link or addresses changed, or when
// reports were lost; what a tunnel does to itself does not count.
bool DrainRouteSocket(int socket);

// A non-blocking socket that becomes readable when an address of any interface, a tunnel's included, is
// added or removed. The system tells it before the change that it reports is complete, so a caller that
// drains it before each use of the addresses it read never uses a list that is out of date.
Result<UniqueFd> OpenAddressSocket();
// Reads all that the socket holds. True when an address was added or removed, or when reports were lost.
bool DrainAddressSocket(int socket);

}  // namespace fenwa::platform
