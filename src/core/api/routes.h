#pragma once

#include "core/api/route_table.h"

namespace fenwa::api {

// Every route of protocol/routes.h.
RouteTable AllRoutes();

// One for each routes_*.cpp.
void AddServiceRoutes(RouteTable& routes);
void AddStatusRoutes(RouteTable& routes);
void AddLogRoutes(RouteTable& routes);
void AddNodeRoutes(RouteTable& routes);
void AddSettingsRoutes(RouteTable& routes);
void AddAccountRoutes(RouteTable& routes);
void AddShopRoutes(RouteTable& routes);
void AddWalletRoutes(RouteTable& routes);
void AddSupportRoutes(RouteTable& routes);
void AddUpdateRoutes(RouteTable& routes);

}  // namespace fenwa::api
