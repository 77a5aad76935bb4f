#pragma once

#include <linux/rtnetlink.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Reading what the kernel sends on a routing socket.
namespace fenwa::platform::netlink {

// Large enough for any datagram of the kernel's.
struct alignas(nlmsghdr) Datagram {
  uint8_t Bytes[32768];
};

// The messages in the first `size` bytes.
std::vector<const nlmsghdr*> Messages(const Datagram& datagram, size_t size);

template <class T>
const T& Body(const nlmsghdr& message) {
  return *static_cast<const T*>(NLMSG_DATA(&message));
}

// The value of an attribute that follows a body of `bodySize` bytes; empty when the message has none.
std::span<const uint8_t> Attribute(const nlmsghdr& message, size_t bodySize, unsigned type);

// Empty when no interface has the index.
std::string InterfaceName(unsigned index);

}  // namespace fenwa::platform::netlink
