#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/ip.h"
#include "base/result.h"
#include "core/sub/profile.h"

namespace fenwa::app {

struct Measurement {
  int64_t Millis = 0;  // At least 1, or 0 for a failure,
  std::string Hint;    // which then has a stage code and perhaps the end of an address.
};

// The network as a ping sees it, outside any tunnel.
struct PingNetwork {
  // The addresses of a node's host name; none when the lookup fails.
  std::function<std::vector<IP>(const Context&, const std::string& host, const sub::Profile&)> Resolve;
  // Opens a TCP connection and closes it again.
  std::function<Result<>(const Context&, const IP& address, uint16_t port)> Connect;
};

// Times a TCP connection to the node's server; the lookup of its name does not count. At most one address of
// each family is tried, and IPv6, where the profile allows it, has a head start of 300 ms.
Measurement TcpPing(const Context& ctx, Clock& clock, const PingNetwork& network, const sub::Node& node,
                    const sub::Profile& profile, Duration limit);

}  // namespace fenwa::app
