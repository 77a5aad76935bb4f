#pragma once

#include "core/api/route_table.h"

namespace fenwa::api {

// Every route of protocol/routes.h.
RouteTable AllRoutes();

// One for each routes_*.cpp.
void AddServiceRoutes(RouteTable& routes);
void AddStatusRoutes(RouteTable& routes);
void AddLogRoutes(RouteTable& routes);

}  // namespace fenwa::api
