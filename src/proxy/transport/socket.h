#pragma once

#include <sys/socket.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"
#include "proxy/address.h"
#include "proxy/async/descriptor.h"
#include "proxy/stream.h"

// The system's sockets as the proxy uses them: non-blocking, and watched by the current loop.
namespace fenwa::proxy {

// Where a socket call writes an address.
struct AddressSlot {
  sockaddr* Data() { return reinterpret_cast<sockaddr*>(&Storage); }
  Endpoint Value();

  sockaddr_storage Storage{};
  socklen_t Size = sizeof(sockaddr_storage);
};

// The system's text for an error number, in lower case as failures.h has it.
std::unexpected<Error> SocketError(int number = errno);
// Whether the call that has just failed is worth repeating when the socket is ready.
inline bool WouldBlock() { return errno == EAGAIN || errno == EINTR; }

// Both answer sockets that are prepared.
Result<UniqueFd> OpenSocket(Network network, const IP& family);
UniqueFd AcceptSocket(int listener, AddressSlot& peer);
// Non-blocking, and not inherited by child processes.
void PrepareSocket(int socket);
// Sends small writes at once, and notices a peer that has vanished.
void TuneTcp(int socket);
Endpoint LocalEndpoint(int socket);

// When the peer has probably spoken already, as a client has by the time it is accepted, the first read
// tries before it waits.
StreamPtr NewSocketStream(Descriptor connected, bool spoken = false);
PacketConnPtr NewSocketPackets(Descriptor connected);

// An unconnected UDP socket.
class UdpSocket {
 public:
  struct Datagram {
    Endpoint From;
    Buffer Payload;
  };

  // Port 0 takes any free one.
  static Result<UdpSocket> Bind(const Endpoint& local);

  Endpoint Local() const { return LocalEndpoint(socket_.Get()); }
  Task<Result<Datagram>> Receive();
  // Drops the datagram when it cannot be sent at once.
  void Send(const Endpoint& to, std::string_view payload);

 private:
  explicit UdpSocket(Descriptor socket) : socket_(std::move(socket)) {}

  Descriptor socket_;
};

}  // namespace fenwa::proxy
