#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/ip.h"
#include "base/result.h"
#include "base/unique_fd.h"
#include "proxy/engine/connection_info.h"
#include "proxy/engine/environment.h"
#include "proxy/options.h"

namespace fenwa::proxy {

class Loop;

// One running proxy: its inbounds, outbounds, router and resolver, on a thread of its own. Any thread may
// call it. After `Close` every operation fails or answers as if nothing were there.
class Instance {
 public:
  // Checks the document and builds all but the inbounds.
  static Result<std::unique_ptr<Instance>> Create(Options options, Environment environment);
  ~Instance();

  // Opens the inbounds: all of them, or none.
  Result<> Start();
  // Returns when every socket is closed and every call in progress has been cancelled.
  void Close();

  bool HasOutbound(std::string_view tag);
  // True when `selector` is one, has the member and now uses it. Open connections stay as they are.
  bool Select(std::string_view selector, std::string_view member);
  // The tag of the member that a group uses now; none for any other outbound.
  std::optional<std::string> Current(std::string_view group);

  // Opens a TCP connection through an outbound and answers a blocking local socket that stands for it. The
  // connection is not tracked; it lasts until either side or the instance closes.
  Result<UniqueFd> Dial(const Context& ctx, std::string_view outbound, const HostPort& destination);
  // The milliseconds, at least 1, from dialling through an outbound to the answer to a HEAD request.
  Result<uint16_t> UrlTest(const Context& ctx, std::string_view outbound, std::string_view url);

  // For new connections; the open ones keep their route.
  void SetMode(std::string mode);
  // The interface that the system's default route leaves through, tunnels aside; empty when there is none.
  std::string DefaultInterface();

  Traffic TotalTraffic();
  ConnectionLists Connections();
  // Nothing happens when no open connection has that id.
  void CloseConnection(std::string_view id);
  void CloseConnections();

 private:
  explicit Instance(std::unique_ptr<Loop> loop);

  std::unique_ptr<Loop> loop_;
  std::unique_ptr<Runtime> runtime_;  // Touched on the loop only.
};

}  // namespace fenwa::proxy
