#include "core/api/routes.h"

namespace fenwa::api {

RouteTable AllRoutes() {
  RouteTable routes;
  return routes;
}

}  // namespace fenwa::api
