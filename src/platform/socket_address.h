#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>

#include "base/ip.h"

namespace fenwa::platform {

// An IP address and a port as the socket calls take them.
class SocketAddress {
 public:
  SocketAddress(const IP& address, uint16_t port);

  int Family() const { return storage_.ss_family; }
  const sockaddr* Data() const { return reinterpret_cast<const sockaddr*>(&storage_); }
  socklen_t Size() const;

 private:
  sockaddr_storage storage_{};
};

// None for a null pointer and for other families.
std::optional<IP> AddressOf(const sockaddr* address);

// The length of the prefix that a netmask stands for; `family` is that of the address it belongs to.
int PrefixBits(const sockaddr& mask, int family);

}  // namespace fenwa::platform
