#include "core/netx/sockets.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/socket_address.h"

namespace fenwa::netx {

Result<UniqueFd> OpenSocket(int type, const IP& peer, const SocketControl& control) {
  UniqueFd socket(::socket(peer.Is4() ? AF_INET : AF_INET6, type, 0));
  if (!socket || ::fcntl(socket.Get(), F_SETFD, FD_CLOEXEC) != 0 ||
      ::fcntl(socket.Get(), F_SETFL, O_NONBLOCK) != 0) {
    return FailErrno("socket");
  }
  if (control) {
    if (auto prepared = control(socket.Get(), peer); !prepared) return Fail(prepared.error());
  }
  return socket;
}

Result<UniqueFd> Connect(const Context& ctx, int type, const IP& peer, uint16_t port,
                         const SocketControl& control) {
  auto socket = OpenSocket(type, peer, control);
  const platform::SocketAddress address(peer, port);
  if (!socket || ::connect(socket->Get(), address.Data(), address.Size()) == 0) return socket;
  if (errno != EINPROGRESS) return FailErrno("connect");
  if (auto ready = ctx.WaitFd(socket->Get(), POLLOUT); !ready) return Fail("connect", ready.error());

  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(socket->Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
  if (error != 0) return FailErrno("connect", error);
  return socket;
}

}  // namespace fenwa::netx
