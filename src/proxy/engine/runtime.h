#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "proxy/engine/environment.h"
#include "proxy/options.h"

namespace fenwa::proxy {

class Dialer;
class Dispatcher;
class Inbound;
class LoopPool;
class QuicTrust;
class Resolver;
class Router;
class TlsClient;
class Tracker;

// The parts of one instance, through which they find each other. It lives on the instance's loop.
struct Runtime {
  // Builds every part but the inbounds.
  static Result<std::unique_ptr<Runtime>> Create(Options document, Environment host);
  Runtime(Options document, Environment host);
  ~Runtime();

  Result<> OpenInbounds();
  // Null when there is none of that tag.
  Outbound* FindOutbound(std::string_view tag) const;
  // Info and Debug lines are dropped unless the document asks for them.
  void Log(LogLevel level, const std::string& text) const;

  const Options Document;
  const Environment Host;

  // Destroyed from the last to the first, so that tasks end before the parts they are waiting in. The
  // relays' loops are stopped first, and destroyed last.
  std::unique_ptr<LoopPool> Relays;  // None where the processors are too few to share the work.
  std::unique_ptr<Dialer> Sockets;
  std::unique_ptr<TlsClient> Tls;
  std::unique_ptr<QuicTrust> QuicRoots;  // Made by the first QUIC connection.
  std::unique_ptr<Resolver> Dns;
  std::map<std::string, std::unique_ptr<Outbound>, std::less<>> Outbounds;
  std::unique_ptr<Router> Routes;
  std::unique_ptr<Tracker> Connections;
  std::unique_ptr<Dispatcher> Dispatch;
  std::vector<std::unique_ptr<Inbound>> Inbounds;
};

}  // namespace fenwa::proxy
