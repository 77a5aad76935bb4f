#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/ip.h"

namespace fenwa::platform {

enum class Transport { Tcp, Udp };

// The executable of the process that holds the socket with the local end `address`:`port`, connected or
// sending to `peer`:`peerPort`. Empty when there is none or it is not ours to see. It searches the processes,
// which takes milliseconds: Linux asks the kernel for that one socket first, and macOS matches its local end.
std::string ConnectionOwner(Transport transport, const IP& address, uint16_t port, const IP& peer,
                            uint16_t peerPort);

// A socket by its own end and the one it is connected or sending to.
struct SocketEnds {
  Transport Protocol;
  IP Address;
  uint16_t Port;
  IP Peer;
  uint16_t PeerPort;
};
// `ConnectionOwner` of each socket, in their order, from one search of the processes for all of them.
std::vector<std::string> ConnectionOwners(std::span<const SocketEnds> sockets);

// The user whose socket has the local end `address`:`port` and is connected or sending to `peer`:`peerPort`;
// none when there is no such socket or it is not ours to see. Linux asks the kernel for that one socket, in
// microseconds; macOS searches the processes, in milliseconds.
std::optional<uid_t> ConnectionUser(Transport transport, const IP& address, uint16_t port, const IP& peer,
                                    uint16_t peerPort);

}  // namespace fenwa::platform
