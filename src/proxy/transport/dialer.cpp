#include "proxy/transport/dialer.h"

#include <optional>

#include "platform/bind_interface.h"
#include "platform/route_changes.h"
#include "platform/routes.h"
#include "platform/socket_address.h"
#include "proxy/async/event.h"
#include "proxy/async/loop_pool.h"
#include "proxy/async/race.h"
#include "proxy/failures.h"
#include "proxy/transport/socket.h"

namespace fenwa::proxy {
namespace {

constexpr Duration kConnectTimeout = 8s;
constexpr Duration kHeadStart = 250ms;  // Of one address over the next, as RFC 8305 has it.

// Zero once the socket is connected, the error once it has failed, none while it still connects. That it has
// a peer answers the common case in one call.
std::optional<int> outcome(int socket) {
  AddressSlot peer;
  if (::getpeername(socket, peer.Data(), &peer.Size) == 0) return 0;
  int error = 0;
  socklen_t size = sizeof error;
  ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size);
  if (error == 0) return std::nullopt;
  return error;
}

// On loopback the call that connects has done the whole handshake by the time it returns, so the outcome is
// asked at once, and a wait comes only after. A socket that is `released` for another loop is watched here
// only while it still connects.
Task<Result<StreamPtr>> established(Result<UniqueFd> socket, bool released) {
  if (!socket) co_return Fail(socket.error());
  std::optional<int> error = outcome(socket->Get());
  if (error && *error != 0) co_return SocketError(*error);
  if (error && released) co_return NewSocketStream(Descriptor::Unwatched(std::move(*socket)));
  auto watched = Descriptor::Watch(std::move(*socket));
  if (!watched) co_return Fail(watched.error());
  while (!error) {
    co_await watched->Writable();
    error = outcome(watched->Get());
  }
  if (*error != 0) co_return SocketError(*error);
  if (released) watched->Release();
  co_return NewSocketStream(std::move(*watched));
}

// Where the dialer's sockets leave, as it was when the dial began.
struct Way {
  std::string Interface;
  bool Following = false;
};

// The socket, connecting, which no loop watches yet.
Result<UniqueFd> begin(Network network, const Endpoint& remote, const Way& way) {
  auto socket = OpenSocket(network, remote.Ip);
  if (!socket) return Fail(socket.error());
  if (network == Network::Tcp) TuneTcp(socket->Get());
  if (!remote.Ip.IsLoopback() && (way.Following || !way.Interface.empty())) {
    if (way.Interface.empty()) return SocketError(ENETUNREACH);
    if (const auto bound = platform::BindToInterface(socket->Get(), way.Interface); !bound)
      return Fail(bound.error());
  }
  const platform::SocketAddress address(remote.Ip, remote.Port);
  if (::connect(socket->Get(), address.Data(), address.Size()) != 0 && errno != EINPROGRESS &&
      errno != EINTR) {
    return SocketError();
  }
  return std::move(*socket);
}

// One made on a loop of the pool is handed back `released`, for the loop that waits on it first to watch.
Task<Result<StreamPtr>> connectTcp(Endpoint remote, Way way, bool released = false) {
  auto stream =
      co_await WithTimeout(kConnectTimeout, established(begin(Network::Tcp, remote, way), released));
  if (!stream) co_return Fail(std::string(failure::kDialTcp) + remote.String(), stream.error());
  co_return stream;
}

struct Attempts {
  StreamPtr winner;
  std::optional<Error> firstError;
  size_t failed = 0;
  Event changed;
  TaskGroup running;
};

Task<> attempt(Dialer& dialer, Endpoint remote, Attempts& attempts) {
  auto stream = co_await dialer.Connect(remote);
  if (!stream) {
    ++attempts.failed;
    if (!attempts.firstError) attempts.firstError = stream.error();
  } else if (!attempts.winner) {
    attempts.winner = std::move(*stream);
  }
  attempts.changed.Set();
}

}  // namespace

std::string DefaultInterface() { return platform::DefaultRoute().value_or(platform::Route()).Interface; }

Result<> Dialer::FollowDefaultInterface() {
  auto socket = platform::OpenRouteSocket();
  if (!socket) return Fail(socket.error());
  auto changes = Descriptor::Watch(std::move(*socket));
  if (!changes) return Fail(changes.error());
  following_ = true;
  interface_ = DefaultInterface();
  tasks_.Spawn(follow(std::move(*changes)));
  return {};
}

Task<> Dialer::follow(Descriptor routeChanges) {
  for (;;) {
    co_await routeChanges.Readable();
    platform::DrainRouteSocket(routeChanges.Get());
    interface_ = DefaultInterface();
    co_await Sleep(100ms);  // Changes come in bursts.
  }
}

// On loopback the call that connects does the whole handshake, both ends of it, and costs the caller's loop a
// fifth of what starting a proxied connection does.
Task<Result<StreamPtr>> Dialer::Connect(Endpoint remote) {
  if (pool_ && pool_->CallerIsBusy()) return connectElsewhere(remote);
  return connectTcp(remote, {interface_, following_});
}

Task<Result<StreamPtr>> Dialer::connectElsewhere(Endpoint remote) {
  // Declared, not awaited as a temporary: g++ 12 copies the arguments of a call inside `co_await` wrongly.
  RunOn elsewhere(pool_->Next(), connectTcp(remote, {interface_, following_}, true));
  auto made = co_await elsewhere;
  if (!made) co_return Fail(std::string(failure::kClosed));
  // Unwatched: a connection that a loop of the pool will relay is watched only there.
  co_return std::move(*made);
}

Task<Result<StreamPtr>> Dialer::Connect(std::vector<IP> addresses, uint16_t port) {
  if (addresses.size() == 1) {
    const Endpoint only{addresses[0], port};
    co_return co_await Connect(only);
  }
  Attempts attempts;
  for (size_t started = 0; !attempts.winner && attempts.failed < addresses.size();) {
    if (started < addresses.size())
      attempts.running.Spawn(attempt(*this, {addresses[started++], port}, attempts));
    attempts.changed.Reset();
    co_await Race(attempts.changed.Wait(), Sleep(kHeadStart));
  }
  if (!attempts.winner) co_return Fail(attempts.firstError.value_or(Error{"no address to dial"}));
  co_return std::move(attempts.winner);
}

Result<PacketConnPtr> Dialer::ConnectUdp(const Endpoint& remote) {
  auto socket = OpenUdp(remote);
  if (!socket) return Fail(socket.error());
  return NewSocketPackets(std::move(*socket));
}

Result<Descriptor> Dialer::OpenUdp(const Endpoint& remote) {
  auto socket = begin(Network::Udp, remote, {interface_, following_});
  if (!socket) return Fail(std::string(failure::kDialUdp) + remote.String(), socket.error());
  return Descriptor::Watch(std::move(*socket));
}

}  // namespace fenwa::proxy
