/*
 * Builds the parts of an instance in the order in which they are needed. The constructor makes the
 * first ones, `Create` adds those whose making can fail and stops at the first failure, and
 * `OpenInbounds` comes last, so that no connection is taken before there is a router.
 */
#include "proxy/engine/runtime.h"

#include <thread>

#include <fmt/format.h>

#include "proxy/async/loop_pool.h"
#include "proxy/engine/dispatcher.h"
#include "proxy/engine/tracker.h"
#include "proxy/inbound.h"
#include "proxy/outbound.h"
#include "proxy/outbound/builder.h"
#include "proxy/resolver.h"
#include "proxy/router.h"
#include "proxy/transport/dialer.h"
#include "proxy/transport/quic/quic.h"
#include "proxy/transport/tls.h"

namespace fenwa::proxy {
namespace {

// When the instance's loop is busy, connections are relayed on loops of their own, one for every two
// processors, which also make its TCP connections, and the instance's loop is left the rest of each:
// accepting, routing and the outbounds' dials.
constexpr unsigned kMostRelayLoops = 4;

// Six processors give 3 loops, sixteen give 4; one processor, or a count the system does not know,
// gives 0 and so no pool. A pool that fails to start is no error either: null then stands for
// none.
std::unique_ptr<LoopPool> relayLoops(size_t busyTurnNotices) {
  const unsigned count = std::min(kMostRelayLoops, std::thread::hardware_concurrency() / 2);
  if (count == 0) return nullptr;
  auto pool = LoopPool::Start(count, busyTurnNotices);
  return pool ? std::move(*pool) : nullptr;
}

// Moves a part into its place, or leaves the place as it was and hands on the error, so that steps
// making different types can share one `Result<>`.
template <class T>
Result<> keep(Result<std::unique_ptr<T>> made, std::unique_ptr<T>& part) {
  if (!made) return Fail(made.error());
  part = std::move(*made);
  return {};
}

Result<std::unique_ptr<Inbound>> newInbound(const InboundOptions& options, Runtime& runtime) {
  if (options.Type == "mixed") return NewMixedInbound(options, runtime);
  if (options.Type == "tun") return NewTunInbound(options, runtime);
  return Fail("unknown type " + options.Type);
}

}  // namespace

// The initializers read the members, not the parameters, which have been moved from; `Document`,
// `Host` and `Relays` must therefore be declared before the members that use them.
Runtime::Runtime(Options document, Environment host)
    : Document(std::move(document)),
      Host(std::move(host)),
      Relays(relayLoops(Host.Limits.BusyTurnNotices)),
      Sockets(std::make_unique<Dialer>(Document.Route.BindInterface, Relays.get())),
      Connections(std::make_unique<Tracker>(Document.Route.FindProcess)),
      Dispatch(std::make_unique<Dispatcher>(*this)) {}

Runtime::~Runtime() {
  // Stopped before any member is destroyed, as the dialer holds a plain pointer to the pool.
  if (Relays) Relays->Stop();
}

Result<std::unique_ptr<Runtime>> Runtime::Create(Options document, Environment host) {
  auto runtime = std::make_unique<Runtime>(std::move(document), std::move(host));
  const RouteOptions& route = runtime->Document.Route;
  Result<> built = keep(TlsClient::Create(runtime->Document.ExtraRoots), runtime->Tls);
  // An interface named in the document wins over detection.
  if (built && route.AutoDetectInterface && route.BindInterface.empty()) {
    built = runtime->Sockets->FollowDefaultInterface();
  }
  if (built) built = BuildOutbounds(*runtime);
  if (built) built = keep(NewResolver(*runtime), runtime->Dns);
  if (built) built = keep(NewRouter(*runtime), runtime->Routes);
  if (!built) return Fail(built.error());
  return runtime;
}

Result<> Runtime::OpenInbounds() {
  for (const InboundOptions& options : Document.Inbounds) {
    if (const auto opened = keep(newInbound(options, *this), Inbounds.emplace_back()); !opened) {
      // Removes the empty slot of the inbound that failed and closes those opened before it.
      Inbounds.clear();
      return Fail(fmt::format("inbound {}", options.Tag), opened.error());
    }
  }
  return {};
}

Outbound* Runtime::FindOutbound(std::string_view tag) const {
  const auto found = Outbounds.find(tag);
  return found == Outbounds.end() ? nullptr : found->second.get();
}

void Runtime::Log(LogLevel level, const std::string& text) const {
  // Errors (2) and warnings (3) always pass; levels 4 and 5 need `Debug`. An empty `Log` is
  // skipped, since calling it would throw.
  if (Host.Log && (level <= LogLevel::Warning || Document.Debug)) Host.Log(level, text);
}

}  // namespace fenwa::proxy
