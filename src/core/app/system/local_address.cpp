#include "core/app/system/local_address.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>

#include <fmt/format.h>

#include "base/context.h"
#include "base/ip.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "platform/socket_address.h"

namespace fenwa::app {
namespace {

constexpr int kFirstUsualPort = 17890;
constexpr int kUsualPorts = 10;

UniqueFd tcpSocket(int family) {
  UniqueFd fd(socket(family, SOCK_STREAM, 0));
  fcntl(fd.Get(), F_SETFD, FD_CLOEXEC);
  fcntl(fd.Get(), F_SETFL, O_NONBLOCK);
  return fd;
}

bool accepts(const Context& ctx, const IP& address, uint16_t port) {
  const platform::SocketAddress peer(address, port);
  const UniqueFd fd = tcpSocket(peer.Family());
  if (connect(fd.Get(), peer.Data(), peer.Size()) == 0) return true;
  if (errno != EINPROGRESS || !ctx.WaitFd(fd.Get(), POLLOUT)) return false;
  int error = 0;
  socklen_t size = sizeof error;
  return getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// The port on which a listener could be opened, or 0.
int tryListening(const char* host, int port) {
  const platform::SocketAddress address(*IP::Parse(host), static_cast<uint16_t>(port));
  const UniqueFd fd = tcpSocket(AF_INET);
  if (!fd) return 0;
  // As the engine does: the closed connections of an earlier run do not hold a port.
  const int on = 1;
  setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  const bool opened = bind(fd.Get(), address.Data(), address.Size()) == 0 && listen(fd.Get(), 1) == 0 &&
                      getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&bound), &size) == 0;
  return opened ? ntohs(bound.sin_port) : 0;
}

}  // namespace

std::string JoinAddress(std::string_view server, std::string_view port) {
  return server.contains(':') ? fmt::format("[{}]:{}", server, port) : fmt::format("{}:{}", server, port);
}

std::string LoopbackAddress(int port) { return fmt::format("127.0.0.1:{}", port); }

bool IsLoopback(std::string_view address) {
  const auto split = HostPort::Parse(address);
  const std::string_view host = Trim(split ? split->Host : address, "[]");
  const auto ip = IP::Parse(host);
  return ip ? ip->IsLoopback() : EqualFold(host, "localhost");
}

bool Listening(std::string_view address, Duration limit, NameLookups* names) {
  const auto target = HostPort::Parse(Trim(address));
  if (!target) return false;
  const Context ctx = Context().WithTimeout(limit);
  std::vector<IP> peers;
  if (const auto literal = IP::Parse(target->Host)) {
    peers = {*literal};
  } else if (EqualFold(target->Host, "localhost")) {
    peers = {*IP::Parse("127.0.0.1"), *IP::Parse("::1")};
  } else if (names) {
    // The system's resolver, not the core's: a proxy's name is often known on the local network only.
    peers = names->Find(ctx, target->Host);
  }
  return std::ranges::any_of(peers, [&](const IP& peer) { return accepts(ctx, peer, target->Port); });
}

int FreeLocalPort() {
  for (int port = kFirstUsualPort; port < kFirstUsualPort + kUsualPorts; ++port) {
    if (tryListening("127.0.0.1", port) != 0) return port;
  }
  const int chosen = tryListening("127.0.0.1", 0);
  return chosen != 0 ? chosen : kFirstUsualPort;
}

bool LanPortFree(int port) {
  // On macOS the wildcard address can be bound beside another program's loopback listener.
  return !Listening(LoopbackAddress(port), 300ms) && tryListening("0.0.0.0", port) != 0;
}

}  // namespace fenwa::app
