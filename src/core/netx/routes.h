#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/netx/bypass.h"
#include "core/netx/resolver.h"
#include "core/netx/transfer.h"

namespace fenwa::netx {

// Brings a request to its server by the first route that works. It takes another route only while the request
// cannot have arrived, or may be repeated.
class Routes {
 public:
  Routes(Resolver& resolver, Bypass& bypass, Clock& clock)
      : resolver_(resolver), bypass_(bypass), clock_(clock) {}

  Outcome Send(const Context& ctx, const Request& request, const Url& url, const Trust& trust);
  void ForgetFailures();

  Hooks<Dialer()> OwnDialer;
  Hooks<std::string()> OtherProxy;

 private:
  enum class Way { Engine, Direct, OtherTunnel, OtherProxy };
  struct Route {
    Routes::Way Way;
    Dialer Dial;
    std::string Proxy;
  };

  std::vector<Route> layOut(const Request& request, const std::string& host);
  std::expected<Path, Failure> open(const Context& ctx, const Route& route, const Url& url);
  void mark(const std::string& host, Way way, bool down);

  Resolver& resolver_;
  Bypass& bypass_;
  Clock& clock_;

  std::mutex mutex_;
  std::map<std::pair<std::string, Way>, Instant> downUntil_;
};

}  // namespace fenwa::netx
