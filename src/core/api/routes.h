#pragma once

#include "core/api/route_table.h"

namespace fenwa::api {

// Every route of protocol/routes.h.
RouteTable AllRoutes();

// One for each routes_*.cpp.

}  // namespace fenwa::api
