#include "core/api/routes.h"

namespace fenwa::api {

RouteTable AllRoutes() {
  RouteTable routes;
  AddServiceRoutes(routes);
  AddStatusRoutes(routes);
  AddLogRoutes(routes);
  return routes;
}

}  // namespace fenwa::api
