#include "proxy/transport/listener.h"

#include <fcntl.h>

#include "platform/socket_address.h"
#include "proxy/async/loop.h"
#include "proxy/transport/descriptor_share.h"
#include "proxy/transport/socket.h"

namespace fenwa::proxy {
namespace {

constexpr int kBacklog = 4096;
constexpr Duration kPause = 100ms;

UniqueFd openSpare() { return UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

Result<Descriptor> listenOn(const Endpoint& local) {
  auto socket = OpenSocket(Network::Tcp, local.Ip);
  if (!socket) return Fail(socket.error());
  TuneTcp(socket->Get());  // Accepted sockets inherit it.
  const int on = 1;
  ::setsockopt(socket->Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const platform::SocketAddress address(local.Ip, local.Port);
  if (::bind(socket->Get(), address.Data(), address.Size()) != 0 || ::listen(socket->Get(), kBacklog) != 0) {
    return SocketError();
  }
  return Descriptor::Watch(std::move(*socket));
}

}  // namespace

Listener::Listener(Descriptor socket)
    : socket_(std::move(socket)), local_(LocalEndpoint(socket_.Get())), spare_(openSpare()) {}

Result<Listener> Listener::Open(const Endpoint& local) {
  auto socket = listenOn(local);
  if (!socket) return Fail("listen tcp " + local.String(), socket.error());
  return Listener(std::move(*socket));
}

Endpoint Listener::Local() const { return local_; }

Task<Listener::Accepted> Listener::Accept() {
  for (;;) {
    if (!spare_) spare_ = openSpare();
    AddressSlot peer;
    UniqueFd client = AcceptSocket(socket_.Get(), peer);
    if (!client && (errno == EMFILE || errno == ENFILE) && spare_) client = acceptOnSpare(peer);
    if (client && spare_ && InShare(client.Get())) {
      // Only a listener on every address has to ask which one was reached.
      const Endpoint local = local_.Ip.IsUnspecified() ? LocalEndpoint(client.Get()) : local_;
      auto watched = Descriptor::Watch(std::move(client));
      if (watched) co_return Accepted{NewSocketStream(std::move(*watched), true), peer.Value(), local};
    } else if (client) {
      client.Reset();
      co_await Yield();  // A flood of them must leave the other tasks their turn.
    } else if (errno == EAGAIN) {
      co_await socket_.Readable();
    } else if (errno == EINTR || errno == ECONNABORTED) {
      co_await Yield();
    } else {
      co_await Sleep(kPause);
    }
  }
}

// The system gives out a descriptor before it looks for a connection, so a full table fails every accept
// whether or not one is waiting. The spare tells: given up, it takes the next connection, if there is one,
// which then stays only if the spare can be had again, as when others have closed since the accept failed.
// With none waiting the error is the queue's own, and the listener waits for the next.
UniqueFd Listener::acceptOnSpare(AddressSlot& peer) {
  spare_.Reset();
  UniqueFd client = AcceptSocket(socket_.Get(), peer);
  const int error = errno;
  spare_ = openSpare();
  errno = error;
  return client;
}

}  // namespace fenwa::proxy
