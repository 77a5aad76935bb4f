#include "core/api/routes.h"

namespace fenwa::api {

RouteTable AllRoutes() {
  RouteTable routes;
  AddServiceRoutes(routes);
  AddStatusRoutes(routes);
  AddLogRoutes(routes);
  AddNodeRoutes(routes);
  AddSettingsRoutes(routes);
  AddAccountRoutes(routes);
  AddShopRoutes(routes);
  AddWalletRoutes(routes);
  AddSupportRoutes(routes);
  AddUpdateRoutes(routes);
  return routes;
}

}  // namespace fenwa::api
