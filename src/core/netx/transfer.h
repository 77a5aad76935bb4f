#pragma once

#include <string>
#include <vector>

#include "base/url.h"
#include "core/netx/http.h"
#include "core/netx/sockets.h"
#include "core/netx/trust.h"

namespace fenwa::netx {

// How to reach a server: over an open stream, through a proxy, or at one of its addresses.
struct Path {
  UniqueFd Stream;
  std::string Proxy;
  std::vector<IP> Addresses;
  SocketControl Control;
  Duration ConnectLimit = 15s;  // the TLS handshake included
};

// Sends the request to `url` once, on a connection of its own, and follows no redirect. It ends with the
// context.
Outcome Transfer(const Context& ctx, const Request& request, const Url& url, Path path, const Trust& trust);

// The failure of a wait that the context ended.
Failure Ended(const Context& ctx);

}  // namespace fenwa::netx
