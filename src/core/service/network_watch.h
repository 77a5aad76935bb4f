#pragma once

#include <functional>

#include "base/clock.h"
#include "base/context.h"

namespace fenwa::service {

// Until the context ends, calls `changed` each time a physical interface's link or addresses have changed and
// then stayed as they are for two seconds. `routeSocket` comes from platform::OpenRouteSocket.
void WatchNetwork(const Context& ctx, int routeSocket, Clock& clock, const std::function<void()>& changed);

}  // namespace fenwa::service
