#include "platform/socket_address.h"

#include <netinet/in.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace fenwa::platform {
namespace {

size_t addressOffset(int family) {
  return family == AF_INET ? offsetof(sockaddr_in, sin_addr) : offsetof(sockaddr_in6, sin6_addr);
}

size_t addressSize(int family) { return family == AF_INET ? sizeof(in_addr) : sizeof(in6_addr); }

}  // namespace

SocketAddress::SocketAddress(const IP& address, uint16_t port) {
  storage_.ss_family = address.Is4() ? AF_INET : AF_INET6;
  auto* bytes = reinterpret_cast<uint8_t*>(&storage_);
  std::ranges::copy(address.Bytes(), bytes + addressOffset(Family()));
  static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port));
  const uint16_t networkPort = htons(port);
  std::memcpy(bytes + offsetof(sockaddr_in, sin_port), &networkPort, sizeof networkPort);
}

socklen_t SocketAddress::Size() const {
  return Family() == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

std::optional<IP> AddressOf(const sockaddr* address) {
  if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6)) return std::nullopt;
  const auto* bytes = reinterpret_cast<const uint8_t*>(address);
  return IP::FromBytes({bytes + addressOffset(address->sa_family), addressSize(address->sa_family)});
}

int PrefixBits(const sockaddr& mask, int family) {
  size_t end = addressOffset(family) + addressSize(family);
#ifdef __APPLE__
  end = std::min<size_t>(end, mask.sa_len);  // A netmask stops after its last byte that is not zero.
#endif
  const auto* bytes = reinterpret_cast<const uint8_t*>(&mask);
  int bits = 0;
  for (size_t i = addressOffset(family); i < end; ++i) bits += std::popcount(bytes[i]);
  return bits;
}

}  // namespace fenwa::platform
