#include "proxy/transport/socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "base/text.h"
#include "platform/send_buffer.h"
#include "platform/socket_address.h"
#include "proxy/async/loop.h"
#include "proxy/async/race.h"
#include "proxy/bytes/buffer_share.h"
#include "proxy/transport/bulk_run.h"

namespace fenwa::proxy {
namespace {

constexpr int kKeepAliveSeconds = 60;
// Also the largest datagram that can be sent, on some systems.
constexpr int kUdpBufferSize = 256 * 1024;

// Reads in a row that fill their buffer, after which the loop's other tasks get a turn.
constexpr unsigned kReadsPerTurn = 4;

void setOption(int socket, int level, int name, int value) {
  ::setsockopt(socket, level, name, &value, sizeof value);
}

class SocketStream final : public Stream {
 public:
  SocketStream(Descriptor socket, bool readAtOnce) : socket_(std::move(socket)), readAtOnce_(readAtOnce) {}

  Task<Result<>> Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(socket_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent >= 0) {
        bytes.remove_prefix(sent);
      } else if (errno == EAGAIN) {
        co_await socket_.Writable();
      } else if (errno != EINTR) {
        co_return SocketError();
      }
    }
    co_return {};
  }

  Task<Result<>> CloseWrite() override {
    if (::shutdown(socket_.Get(), SHUT_WR) != 0) co_return SocketError();
    co_return {};
  }

  void Abort() override {
    const linger reset{.l_onoff = 1, .l_linger = 0};
    ::setsockopt(socket_.Get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }

  // Whoever takes the socket waits on it directly, so the system must not hold back its notices.
  Descriptor* PlainSocket() override {
    mark(false);
    return &socket_;
  }
  Descriptor* OnlySocket() override { return &socket_; }

  // An application that keeps up with its downloads keeps its socket's queue short. One that does not would
  // leave a large read waiting to be written, all of it in the proxy: while a whole read's bytes wait in the
  // system the next read is small. Half of the free room is surely taken, since the system counts what it
  // adds to each packet against it too. A short queue asks for no less than a whole read, which costs a
  // download that keeps up as few reads as it can have.
  size_t Room() override {
    const auto buffer = platform::SendBufferOf(socket_.Get());
    if (!buffer) return Buffer::kReadSize;
    if (buffer->Queued >= std::min(buffer->Size, Buffer::kReadSize)) return 0;
    return std::min(Buffer::kReadSize, (buffer->Size - buffer->Queued) / 2);
  }
  bool ReadsSmall() override { return !bulk_.Bulk(); }

 private:
  // Small until the stream shows itself bulk, and never more than the caller can pass on.
  Task<Result<Buffer>> receive(size_t most) override {
    const size_t size =
        bulk_.Bulk() ? std::clamp(most, Buffer::kSmallRead, Buffer::kReadSize) : Buffer::kSmallRead;
    // A read that filled the buffer may have left bytes behind, of which no notice will come.
    for (bool wait = !std::exchange(readAtOnce_, false) && !takeTurn();; wait = true) {
      bool timedOut = false;
      if (wait && socket_.Drained() && mark(bulk_.Bulk())) {
        timedOut = !co_await gathered();
      } else if (wait) {
        co_await socket_.ReadTurn();
      }
      // Judged once the bytes are there, since a reader may wait long for them.
      const bool crumb = BufferShare::Crumbs(Share());
      const size_t taken = crumb ? BufferShare::kCrumb : size;
      Buffer bytes = crumb ? Buffer::ForCrumb(taken, Share()) : Buffer::ForRead(taken, Share());
      // Without waiting, so that the bytes below the mark are read too.
      const ssize_t count = ::recv(socket_.Get(), bytes.Reserve(taken).data(), taken, MSG_DONTWAIT);
      if (count < 0 && WouldBlock()) {
        socket_.Drained(errno == EAGAIN);
        // The burst is over: the next bytes, however few, are read as soon as they come.
        if (timedOut) bulk_.End();
        continue;
      }
      if (count < 0) co_return SocketError();
      if (count == 0) co_return Buffer();
      bytes.Commit(count);
      bytes.Fit();
      fullReads_ = static_cast<size_t>(count) == taken ? fullReads_ + 1 : 0;
      socket_.Drained(fullReads_ == 0);
      bulk_.Note(count, count);
      co_return bytes;
    }
  }

  // Has the system hold back its notice until a whole read has arrived, or not; answers which. A bulk stream
  // waits for that for the gathering time at most, so that the tail of a burst is not kept back. Without the
  // mark every packet that arrived while the stream waited would wake the loop for nothing.
  bool mark(bool gather) {
    if (gather != marked_) {
      setOption(socket_.Get(), SOL_SOCKET, SO_RCVLOWAT, gather ? Buffer::kReadSize : 1);
      marked_ = gather;
    }
    return gather;
  }

  // True when the socket has become readable, false when the time to gather ran out first.
  Task<bool> gathered() {
    return Race(
        [](Descriptor& socket) -> Task<bool> {
          co_await socket.Readable();
          co_return true;
        }(socket_),
        []() -> Task<bool> {
          co_await Sleep(BulkRun::kGatherTime);
          co_return false;
        }());
  }

  // Whether to read again at once: the last read left bytes behind, and others have not waited long.
  bool takeTurn() { return fullReads_ % kReadsPerTurn != 0; }

  Descriptor socket_;
  unsigned fullReads_ = 0;  // In a row.
  BulkRun bulk_;
  bool marked_ = false;  // The system holds its notice until a whole read has arrived.
  bool readAtOnce_;
};

Task<Result<Buffer>> receiveDatagram(Descriptor& socket, AddressSlot* from) {
  // The buffer is taken only when there may be a datagram to read, so a socket that waits holds none. After a
  // datagram the turn goes to the others, since a flood of them must leave them theirs.
  for (;;) {
    co_await socket.ReadTurn();
    Buffer bytes = Buffer::ForRead();
    const ssize_t count = ::recvfrom(socket.Get(), bytes.Reserve(Buffer::kReadSize).data(), Buffer::kReadSize,
                                     0, from ? from->Data() : nullptr, from ? &from->Size : nullptr);
    if (count < 0 && WouldBlock()) {
      socket.Drained(errno == EAGAIN);
      continue;
    }
    socket.Drained(false);
    if (count < 0) co_return SocketError();
    bytes.Commit(count);
    co_return bytes;
  }
}

class SocketPackets final : public PacketConn {
 public:
  explicit SocketPackets(Descriptor socket) : socket_(std::move(socket)) {}

  Task<Result<Buffer>> Receive() override { return receiveDatagram(socket_, nullptr); }

  Task<Result<>> Send(std::string_view datagram) override {
    const bool sent = ::send(socket_.Get(), datagram.data(), datagram.size(), 0) >= 0;
    if (!sent && !WouldBlock() && errno != ENOBUFS && errno != EMSGSIZE) co_return SocketError();
    co_return {};
  }

 private:
  Descriptor socket_;
};

}  // namespace

Endpoint AddressSlot::Value() {
  static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port));
  sockaddr_in either;
  std::memcpy(&either, &Storage, sizeof either);
  return {platform::AddressOf(Data()).value_or(IP()).Unmap(), ntohs(either.sin_port)};
}

std::unexpected<Error> SocketError(int number) {
  return Fail(Lower(std::generic_category().message(number)));
}

Result<UniqueFd> OpenSocket(Network network, const IP& family) {
  const int type = network == Network::Tcp ? SOCK_STREAM : SOCK_DGRAM;
#ifdef SOCK_NONBLOCK
  UniqueFd socket(::socket(family.Is4() ? AF_INET : AF_INET6, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
#else
  UniqueFd socket(::socket(family.Is4() ? AF_INET : AF_INET6, type, 0));
  if (socket) PrepareSocket(socket.Get());
#endif
  if (!socket) return SocketError();
  if (network == Network::Udp) {
    setOption(socket.Get(), SOL_SOCKET, SO_SNDBUF, kUdpBufferSize);
    setOption(socket.Get(), SOL_SOCKET, SO_RCVBUF, kUdpBufferSize);
  }
  return socket;
}

void PrepareSocket(int socket) {
  int on = 1;
  ::ioctl(socket, FIONBIO, &on);
  ::ioctl(socket, FIOCLEX);
}

void TuneTcp(int socket) {
  setOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
  setOption(socket, SOL_SOCKET, SO_KEEPALIVE, 1);
#ifdef TCP_KEEPIDLE
  setOption(socket, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveSeconds);
#else
  setOption(socket, IPPROTO_TCP, TCP_KEEPALIVE, kKeepAliveSeconds);
#endif
}

UniqueFd AcceptSocket(int listener, AddressSlot& peer) {
#ifdef SOCK_NONBLOCK
  return UniqueFd(::accept4(listener, peer.Data(), &peer.Size, SOCK_NONBLOCK | SOCK_CLOEXEC));
#else
  UniqueFd client(::accept(listener, peer.Data(), &peer.Size));
  if (client) PrepareSocket(client.Get());
  return client;
#endif
}

Endpoint LocalEndpoint(int socket) {
  AddressSlot address;
  ::getsockname(socket, address.Data(), &address.Size);
  return address.Value();
}

StreamPtr NewSocketStream(Descriptor connected, bool spoken) {
  return std::make_unique<SocketStream>(std::move(connected), spoken);
}

PacketConnPtr NewSocketPackets(Descriptor connected) {
  return std::make_unique<SocketPackets>(std::move(connected));
}

Result<UdpSocket> UdpSocket::Bind(const Endpoint& local) {
  auto socket = OpenSocket(Network::Udp, local.Ip);
  if (!socket) return Fail(socket.error());
  const platform::SocketAddress address(local.Ip, local.Port);
  if (::bind(socket->Get(), address.Data(), address.Size()) != 0) return SocketError();
  auto watched = Descriptor::Watch(std::move(*socket));
  if (!watched) return Fail(watched.error());
  return UdpSocket(std::move(*watched));
}

Task<Result<UdpSocket::Datagram>> UdpSocket::Receive() {
  AddressSlot from;
  auto payload = co_await receiveDatagram(socket_, &from);
  if (!payload) co_return Fail(payload.error());
  co_return Datagram{from.Value(), std::move(*payload)};
}

void UdpSocket::Send(const Endpoint& to, std::string_view payload) {
  const platform::SocketAddress address(to.Ip, to.Port);
  ::sendto(socket_.Get(), payload.data(), payload.size(), 0, address.Data(), address.Size());
}

}  // namespace fenwa::proxy
