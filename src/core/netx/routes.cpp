#include "core/netx/routes.h"

#include <algorithm>

namespace fenwa::netx {
namespace {

using Kind = Failure::Kind;

constexpr Duration kDownFor = 60s;
constexpr Duration kConnectLimit = 6s;
constexpr Duration kLastConnectLimit = 15s;

// A route that hangs must leave time for those after it.
Duration connectLimit(const Context& ctx, size_t routesLeft) {
  if (routesLeft == 1) return kLastConnectLimit;
  return std::min(kConnectLimit, ctx.Remaining() / static_cast<int64_t>(routesLeft));
}

// No other route would do better.
bool isFinal(const Failure& failure) {
  return failure.Why == Kind::TooLarge || failure.Why == Kind::Cancelled || failure.Why == Kind::Other;
}

}  // namespace

Outcome Routes::Send(const Context& ctx, const Request& request, const Url& url, const Trust& trust) {
  // What a sink has taken cannot be taken back.
  bool sunk = false;
  Request watched = request;
  if (request.Sink) {
    watched.Sink = [&](std::string_view piece, int64_t total) {
      sunk = true;
      return request.Sink(piece, total);
    };
  }

  const std::vector<Route> routes = layOut(request, url.Host);
  std::optional<Failure> reported;
  for (size_t i = 0; i < routes.size() && !ctx.Done(); ++i) {
    auto path = open(ctx.WithTimeout(connectLimit(ctx, routes.size() - i)), routes[i], url);
    Outcome outcome =
        path ? Transfer(ctx, watched, url, *std::move(path), trust) : std::unexpected(path.error());
    if (!outcome && isFinal(outcome.error())) return outcome;
    mark(url.Host, routes[i].Way, !outcome);
    if (outcome || sunk || (outcome.error().Sent && !request.Repeatable)) return outcome;
    // The direct route tells most about the server, but a wrong date is something the caller can mend.
    const bool tells = routes[i].Way == Way::Direct || outcome.error().Why == Kind::CertificateDate;
    if (!reported || (tells && reported->Why != Kind::CertificateDate)) reported = outcome.error();
  }
  return std::unexpected(reported.value_or(Ended(ctx)));
}

void Routes::ForgetFailures() {
  const std::lock_guard lock(mutex_);
  downUntil_.clear();
}

std::vector<Routes::Route> Routes::layOut(const Request& request, const std::string& host) {
  if (!request.PanelRoute) return {{Way::Direct}};
  std::vector<Route> routes;
  if (Dialer dial = OwnDialer.Ask()) routes.push_back({.Way = Way::Engine, .Dial = std::move(dial)});
  routes.push_back({Way::Direct});
  if (bypass_.Interface()) routes.push_back({Way::OtherTunnel});
  if (std::string proxy = OtherProxy.Ask(); !proxy.empty()) {
    routes.push_back({.Way = Way::OtherProxy, .Proxy = std::move(proxy)});
  }

  const std::lock_guard lock(mutex_);
  std::erase_if(downUntil_, [now = clock_.Steady()](const auto& mark) { return mark.second <= now; });
  std::ranges::stable_partition(routes,
                                [&](const Route& route) { return !downUntil_.contains({host, route.Way}); });
  return routes;
}

// `ctx` bounds all of connecting: what the lookup or the dial leaves of it goes to the transfer.
std::expected<Path, Failure> Routes::open(const Context& ctx, const Route& route, const Url& url) {
  const auto failed = [&](Kind why, const Error& error) {
    return std::unexpected(ctx.Cancelled() ? Ended(ctx) : Failure{why, error.Message});
  };
  Path path{.Proxy = route.Proxy};
  if (route.Way == Way::Engine) {
    auto stream = route.Dial(ctx, url.Host, url.PortOrDefault());
    if (!stream) return failed(Kind::Connect, stream.error());
    path.Stream = *std::move(stream);
  } else if (route.Way != Way::OtherProxy) {
    const bool direct = route.Way == Way::Direct;
    auto addresses = direct ? resolver_.Lookup(ctx, url.Host) : resolver_.LookupInTunnel(ctx, url.Host);
    if (!addresses) return failed(Kind::Lookup, addresses.error());
    path.Addresses = *std::move(addresses);
    if (direct) path.Control = bypass_.Control();
  }
  path.ConnectLimit = ctx.Remaining();
  return path;
}

void Routes::mark(const std::string& host, Way way, bool down) {
  const std::lock_guard lock(mutex_);
  if (down) {
    downUntil_[{host, way}] = clock_.Steady() + kDownFor;
  } else {
    downUntil_.erase({host, way});
  }
}

}  // namespace fenwa::netx
