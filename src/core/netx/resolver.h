#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "core/netx/settings.h"
#include "core/netx/skew.h"
#include "core/netx/sockets.h"
#include "core/netx/trust.h"

namespace fenwa::dnsmsg {
struct Answer;
struct Question;
}  // namespace fenwa::dnsmsg

namespace fenwa::netx {

// Looks names up without depending on the local network's resolver: it races the public servers, giving those
// over HTTPS a head start since plain answers can be forged, and asks the system's only when none of them can
// be reached.
class Resolver {
 public:
  Resolver(const Settings& settings, Roots& roots, const Skew& skew, SocketControl control, Clock& clock);

  Result<std::vector<IP>> Lookup(const Context& ctx, std::string_view host);
  // What the system's servers say, uncached: for a connection that is meant to enter another program's
  // tunnel, and may therefore use its fake addresses.
  Result<std::vector<IP>> LookupInTunnel(const Context& ctx, const std::string& host);
  void Forget();

 private:
  struct Servers {
    std::vector<std::string> DoH;
    std::vector<std::string> Plain;
    bool InTunnel = false;
  };
  struct Found {
    std::vector<IP> Addresses;
    uint32_t TTL = 0;
    bool Answered = false;  // some server gave an answer, if only that there is no such name
  };
  struct Cached {
    std::vector<IP> Addresses;
    Instant Expires;
  };

  Found find(const Context& ctx, const std::string& host, const Servers& servers);
  Found race(const Context& ctx, const std::string& host, uint16_t type, const Servers& servers);
  Result<dnsmsg::Answer> askOverHttps(const Context& ctx, const std::string& address,
                                      const dnsmsg::Question& question);
  void remember(const std::string& host, const Found& found);

  const Settings& settings_;
  Roots& roots_;
  const Skew& skew_;
  const SocketControl control_;
  Clock& clock_;

  std::mutex mutex_;
  std::map<std::string, Cached> cache_;
};

}  // namespace fenwa::netx
