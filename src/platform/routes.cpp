#include "platform/routes.h"

#include "platform/interfaces.h"

namespace fenwa::platform {

std::optional<Route> DefaultRoute() {
  std::optional<Route> overIPv6;
  for (const Route& route : Routes().value_or(std::vector<Route>())) {
    if (route.Destination.Bits != 0 || !IsPhysical(route.Interface)) continue;
    if (route.Destination.Address.Is4()) return route;
    if (!overIPv6) overIPv6 = route;
  }
  return overIPv6;
}

}  // namespace fenwa::platform
