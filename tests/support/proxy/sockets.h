#pragma once

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/defer.h"
#include "base/tasks.h"
#include "base/unique_fd.h"

// Plain blocking clients and servers for either side of a proxy. They share no code with it.
namespace fenwa::testing {

// A connected socket. A call that fails, or waits longer than 30 s, throws.
class Socket {
 public:
  explicit Socket(UniqueFd fd);
  static Socket Tcp(uint16_t port, std::string_view address = "127.0.0.1");
  // From an address of this computer's, as another computer's client would come from its own.
  static Socket TcpFrom(std::string_view from, uint16_t port, std::string_view address = "127.0.0.1");
  static Socket Udp(uint16_t port, std::string_view from = "127.0.0.1");

  int Fd() const { return fd_.Get(); }
  void Send(std::string_view bytes);
  void FinishSending();
  // Closes with a reset.
  void Reset();

  // What one read gives: some bytes or a datagram; nothing at the end of the stream.
  std::string ReceiveSome();
  std::string Receive(size_t count);
  std::string ReceiveThrough(std::string_view end);
  std::string ReceiveAll();
  // Drops what arrives until the connection is over; true when it ended with a reset.
  bool AwaitEnd();

  // Sends the bytes while it receives as many.
  std::string Exchange(std::string_view bytes);
  // Sends as much as the peer takes, until it has taken nothing for `patience` or `most` bytes have gone, and
  // answers how many went. A connection that fails ends it too: it would seem ready to write for ever.
  size_t Pour(std::chrono::milliseconds patience, size_t most = SIZE_MAX);

 private:
  UniqueFd fd_;
};

// Asks a SOCKS5 proxy for a connection; throws "SOCKS reply N" when it refuses.
Socket ViaSocks(uint16_t proxy, std::string_view host, uint16_t port);

// A SOCKS5 UDP association.
class SocksUdp {
 public:
  explicit SocksUdp(uint16_t proxy);

  static std::string Wrap(std::string_view host, uint16_t port, std::string_view payload);
  uint16_t RelayPort() const { return relayPort_; }
  Socket& Control() { return control_; }
  Socket& Relay() { return relay_; }
  // The answer's payload, which must come from where the question went.
  std::string Ask(std::string_view host, uint16_t port, std::string_view payload);

 private:
  Socket control_;
  uint16_t relayPort_;
  Socket relay_;
};

// Serves each connection on a thread of its own. A handler that throws just loses its connection.
// At "localhost" it listens on 127.0.0.1 and, where the machine has IPv6, on ::1: a server that resolves the
// name may take either, as /etc/hosts on Debian names both.
class TcpServer {
 public:
  using Handler = std::function<void(Socket&)>;

  explicit TcpServer(Handler handler, std::string_view address = "127.0.0.1");
  uint16_t Port() const { return port_; }

  // A handler that sends back what it receives.
  static void Echo(Socket& client);

 private:
  uint16_t port_;
  UniqueFd listener_;
  UniqueFd ipv6Listener_;
  Tasks tasks_;
};

class UdpEcho {
 public:
  UdpEcho();
  uint16_t Port() const { return port_; }

 private:
  uint16_t port_;
  UniqueFd socket_;
  Tasks tasks_;
};

// Bound, and listening if it is TCP.
UniqueFd BoundSocket(int type, std::string_view address, uint16_t port);

// Its sockets belong to that user, as those of the user's programs do. Only the calling thread changes; needs
// root.
template <class Made>
Made AsUser(uid_t uid, const std::function<Made()>& make) {
  ::syscall(SYS_setfsuid, uid);
  const Defer back([] { ::syscall(SYS_setfsuid, ::geteuid()); });
  return make();
}

}  // namespace fenwa::testing
