#include "core/service/network_watch.h"

#include <poll.h>

#include "platform/route_changes.h"

namespace fenwa::service {
namespace {

// Joining a network comes as a burst of reports, which is looked at in these steps until it is over.
constexpr Duration kStep = 250ms;
constexpr Duration kSettle = 2s;

bool settle(const Context& ctx, int routeSocket, Clock& clock) {
  for (Instant lastReport = clock.Steady(); clock.Steady() - lastReport < kSettle;) {
    if (!clock.Sleep(ctx, kStep)) return false;
    if (platform::DrainRouteSocket(routeSocket)) lastReport = clock.Steady();
  }
  return true;
}

}  // namespace

void WatchNetwork(const Context& ctx, int routeSocket, Clock& clock, const std::function<void()>& changed) {
  while (!ctx.Done()) {
    if (!ctx.WaitFd(routeSocket, POLLIN)) {
      clock.Sleep(ctx, kSettle);  // Out of descriptors, unless the context has ended.
    } else if (platform::DrainRouteSocket(routeSocket) && settle(ctx, routeSocket, clock)) {
      changed();
    }
  }
}

}  // namespace fenwa::service
