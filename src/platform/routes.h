#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/ip.h"
#include "base/result.h"

namespace fenwa::platform {

struct Route {
  IPPrefix Destination;
  std::optional<IP> Gateway;
  std::string Interface;
};

// The IPv4 and IPv6 routes. Of two routes to one destination, the one the system prefers comes first.
Result<std::vector<Route>> Routes();

// The default route over a physical interface, even while a tunnel takes the traffic; IPv4 before IPv6.
// None when the computer is offline.
std::optional<Route> DefaultRoute();

}  // namespace fenwa::platform
