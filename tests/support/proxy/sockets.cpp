/*
 * Blocking sockets with time limits for test clients, a SOCKS5 client for TCP and UDP, and small
 * servers to talk to. Errors of the main socket calls become exceptions through one helper, so a
 * test reads as a plain sequence of sends and receives. The servers run their loops as tasks that
 * wait for a descriptor or for cancellation, and each TCP client is handled in a task of its own.
 */
#include "support/proxy/sockets.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <future>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/ip.h"
#include "platform/socket_address.h"
#include "support/network.h"

namespace fenwa::testing {
namespace {

using namespace std::string_literals;

// More than the largest UDP payload over IPv4, 65507 bytes, so one read takes a whole datagram.
constexpr size_t kMaxRead = 65536;

// Passes the result through, or throws with errno, so it has to wrap the call directly, before
// anything else can change errno.
template <class T>
T checked(T result, const char* what) {
  if (result < 0) throw std::system_error(errno, std::generic_category(), what);
  return result;
}

platform::SocketAddress addressOf(std::string_view address, uint16_t port) {
  // The address must be a numeric one: a host name does not parse, and the result is used
  // unchecked.
  return {*IP::Parse(address), port};
}

// The descriptor is wrapped before connecting, so that the send time limit covers connect as well
// and a failure closes it. A socket that could not be created also shows up here, as a failed
// connect.
Socket connected(UniqueFd fd, const platform::SocketAddress& address) {
  Socket socket(std::move(fd));
  checked(::connect(socket.Fd(), address.Data(), address.Size()), "connect");
  return socket;
}

std::string socksAddress(std::string_view host, uint16_t port) {
  std::string bytes = "\3"s + static_cast<char>(host.size()) + std::string(host);
  if (const auto ip = IP::Parse(host)) {
    bytes = (ip->Is4() ? "\1" : "\4") + std::string(ip->Bytes().begin(), ip->Bytes().end());
  }
  return bytes + static_cast<char>(port >> 8) + static_cast<char>(port);
}

// Answers the port of the reply.
uint16_t socksRequest(Socket& socket, char command, std::string_view host, uint16_t port) {
  // Version 5, offering one method, no authentication. The s suffix matters: without it the string
  // would end at the zero byte.
  socket.Send("\5\1\0"s);
  if (socket.Receive(2) != "\5\0"s) throw std::runtime_error("SOCKS greeting refused");
  socket.Send("\5"s + command + '\0' + socksAddress(host, port));
  // Ten bytes are a reply with an IPv4 address: four of header, four of address, two of port. A
  // longer one would leave its rest in the stream.
  const std::string reply = socket.Receive(10);
  if (reply[1] != 0) throw std::runtime_error(fmt::format("SOCKS reply {:d}", reply[1]));
  // The casts keep a byte above 127 from turning negative and spoiling the other half: 0x4E and
  // 0x20 give 20000.
  return static_cast<uint8_t>(reply[8]) << 8 | static_cast<uint8_t>(reply[9]);
}

}  // namespace

Socket::Socket(UniqueFd fd) : fd_(std::move(fd)) {
  // A peer that falls silent makes a call fail after 30 s instead of hanging the test. TCP_NODELAY
  // does not apply to UDP sockets, and its failure there is ignored.
  const timeval limit{.tv_sec = 30};
  const int on = 1;
  ::setsockopt(Fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(Fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  ::setsockopt(Fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

Socket Socket::Tcp(uint16_t port, std::string_view address) {
  const auto remote = addressOf(address, port);
  return connected(UniqueFd(::socket(remote.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0)), remote);
}

Socket Socket::TcpFrom(std::string_view from, uint16_t port, std::string_view address) {
  const auto remote = addressOf(address, port);
  // Port 0 lets the system choose the source port; only the address is fixed.
  const auto source = addressOf(from, 0);
  UniqueFd socket(::socket(remote.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
  checked(::bind(socket.Get(), source.Data(), source.Size()), "bind");
  return connected(std::move(socket), remote);
}

Socket Socket::Udp(uint16_t port, std::string_view from) {
  return connected(BoundSocket(SOCK_DGRAM, from, 0), addressOf("127.0.0.1", port));
}

void Socket::Send(std::string_view bytes) {
  // One call may take only part of the bytes, so the rest is sent again. Empty input sends
  // nothing, not even an empty datagram.
  while (!bytes.empty())
    bytes.remove_prefix(checked(::send(Fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL), "send"));
}

void Socket::FinishSending() { checked(::shutdown(Fd(), SHUT_WR), "shutdown"); }

void Socket::Reset() {
  // With a linger time of zero, closing drops unsent data and sends a reset instead of an orderly
  // end.
  const linger reset{.l_onoff = 1, .l_linger = 0};
  ::setsockopt(Fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  fd_.Reset();
}

// An empty answer means that the peer has finished sending, or, on UDP, an empty datagram.
std::string Socket::ReceiveSome() {
  std::string bytes(kMaxRead, '\0');
  bytes.resize(checked(::recv(Fd(), bytes.data(), bytes.size(), 0), "receive"));
  return bytes;
}

std::string Socket::Receive(size_t count) {
  std::string bytes(count, '\0');
  for (size_t have = 0; have < count;) {
    const ssize_t got = checked(::recv(Fd(), bytes.data() + have, count - have, 0), "receive");
    if (got == 0) throw std::runtime_error(fmt::format("the stream ended after {} of {} bytes", have, count));
    have += got;
  }
  return bytes;
}

// Reads byte by byte so that nothing after the end marker is taken from the stream; the next read
// starts right behind it.
std::string Socket::ReceiveThrough(std::string_view end) {
  std::string bytes;
  while (!bytes.ends_with(end)) bytes += Receive(1);
  return bytes;
}

std::string Socket::ReceiveAll() {
  std::string bytes;
  for (std::string more; !(more = ReceiveSome()).empty();) bytes += more;
  return bytes;
}

// Discards what arrives and tells the two ends apart: true for a reset, false for an orderly
// close. Other errors, a time-out among them, go on to the caller.
bool Socket::AwaitEnd() {
  try {
    ReceiveAll();
    return false;
  } catch (const std::system_error& error) {
    if (error.code() != std::errc::connection_reset) throw;
    return true;
  }
}

std::string Socket::Exchange(std::string_view bytes) {
  // Sending runs on its own thread, because with more bytes than the buffers hold an echoing peer
  // stops reading until its answers are read, and both sides would block. The future's destructor
  // waits for that thread, so bytes stays valid for it.
  const auto sending = std::async(std::launch::async, [&] { Send(bytes); });
  return Receive(bytes.size());
}

// Sends until `most` bytes are out or nothing has moved for `patience`, which starts anew with
// each successful send. For 1.5 MiB it offers at most 1 MiB, then what is left. An error such as a
// reset ends it too, and the count so far is returned.
size_t Socket::Pour(std::chrono::milliseconds patience, size_t most) {
  const std::string block(1 << 20, 'x');
  size_t total = 0;
  auto last = std::chrono::steady_clock::now();
  for (pollfd room{Fd(), POLLOUT}; total < most && std::chrono::steady_clock::now() - last < patience;) {
    const ssize_t sent =
        ::send(Fd(), block.data(), std::min(block.size(), most - total), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      total += sent;
      last = std::chrono::steady_clock::now();
    } else if (errno != EAGAIN && errno != EINTR) {
      break;
    } else if (::poll(&room, 1, 10) > 0 && (room.revents & POLLOUT)) {
      // Ready, and yet no room: the system may be short of memory for sockets. It is waited for, not spun on.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return total;
}

Socket ViaSocks(uint16_t proxy, std::string_view host, uint16_t port) {
  Socket socket = Socket::Tcp(proxy);
  socksRequest(socket, 1, host, port);
  return socket;
}

// Command 3 asks for a UDP association, with a zero address as the client's own is not yet known.
// Only the port of the reply is used; the relay is reached on 127.0.0.1. The control connection is
// kept as a member because the association ends when it closes.
SocksUdp::SocksUdp(uint16_t proxy)
    : control_(Socket::Tcp(proxy)),
      relayPort_(socksRequest(control_, 3, "0.0.0.0", 0)),
      relay_(Socket::Udp(relayPort_)) {}

std::string SocksUdp::Wrap(std::string_view host, uint16_t port, std::string_view payload) {
  // Two reserved bytes and fragment number 0, which marks a datagram that is not split.
  return "\0\0\0"s + socksAddress(host, port) + std::string(payload);
}

std::string SocksUdp::Ask(std::string_view host, uint16_t port, std::string_view payload) {
  relay_.Send(Wrap(host, port, payload));
  // The answer must name its source just as the request named the target: a host name that comes
  // back as an address counts as coming from elsewhere.
  const std::string header = Wrap(host, port, "");
  const std::string answer = relay_.ReceiveSome();
  if (!answer.starts_with(header)) throw std::runtime_error("an answer from elsewhere");
  return answer.substr(header.size());
}

UniqueFd BoundSocket(int type, std::string_view address, uint16_t port) {
  const auto local = addressOf(address, port);
  UniqueFd socket(::socket(local.Family(), type | SOCK_CLOEXEC, 0));
  checked(::bind(socket.Get(), local.Data(), local.Size()), "bind");
  // Listening at once lets clients connect before anyone accepts; they wait in the queue.
  if (type == SOCK_STREAM) checked(::listen(socket.Get(), SOMAXCONN), "listen");
  return socket;
}

TcpServer::TcpServer(Handler handler, std::string_view address)
    : port_(FreePort()),
      listener_(BoundSocket(SOCK_STREAM, address == "localhost" ? "127.0.0.1" : address, port_)) {
  // "localhost" may resolve to either family, so the same port is opened on ::1 too. A machine
  // without IPv6 is served on IPv4 alone, while other errors, such as a port in use, are thrown.
  if (address == "localhost") {
    try {
      ipv6Listener_ = BoundSocket(SOCK_STREAM, "::1", port_);
    } catch (const std::system_error& error) {
      if (error.code() != std::errc::address_not_available &&
          error.code() != std::errc::address_family_not_supported)
        throw;
    }
  }
  const auto serve = [handler](UniqueFd fd, const Context& ctx) {
    Socket client(std::move(fd));
    // Cancelling shuts the connection down, which wakes a handler blocked in a read or write.
    // Declared after the client, the registration is destroyed before the descriptor closes, so it
    // cannot hit a reused number.
    const auto interrupt = ctx.OnCancel([number = client.Fd()] { ::shutdown(number, SHUT_RDWR); });
    try {
      // A client that leaves early or times out ends only its own task.
      handler(client);
    } catch (const std::runtime_error&) {
    }
  };
  for (const UniqueFd* listener : {&listener_, &ipv6Listener_}) {
    if (!*listener) continue;
    tasks_.Go([this, serve, listener](const Context& ctx) {
      while (ctx.WaitFd(listener->Get(), POLLIN)) {
        UniqueFd fd(::accept4(listener->Get(), nullptr, nullptr, SOCK_CLOEXEC));
        // A failed accept, as when the client has already gone, just goes back to waiting. The
        // inner lambda is mutable because it moves its descriptor out.
        if (fd)
          tasks_.Go([serve, fd = std::move(fd)](const Context& each) mutable { serve(std::move(fd), each); });
      }
    });
  }
}

void TcpServer::Echo(Socket& client) {
  for (std::string bytes; !(bytes = client.ReceiveSome()).empty();) client.Send(bytes);
}

UdpEcho::UdpEcho() : port_(FreePort()), socket_(BoundSocket(SOCK_DGRAM, "127.0.0.1", port_)) {
  tasks_.Go([this](const Context& ctx) {
    std::string bytes(kMaxRead, '\0');
    while (ctx.WaitFd(socket_.Get(), POLLIN)) {
      sockaddr_storage storage;
      auto* from = reinterpret_cast<sockaddr*>(&storage);
      socklen_t size = sizeof storage;
      const ssize_t count = ::recvfrom(socket_.Get(), bytes.data(), bytes.size(), 0, from, &size);
      // An empty datagram has count 0 and is echoed as well; only errors are passed over.
      if (count >= 0) ::sendto(socket_.Get(), bytes.data(), count, 0, from, size);
    }
  });
}

}  // namespace fenwa::testing
