#include "platform/darwin/route_message.h"

#include <net/if.h>

#include <algorithm>

namespace fenwa::platform {

std::array<const sockaddr*, RTAX_MAX> RouteAddresses(std::span<const uint8_t> afterHeader, int present) {
  std::array<const sockaddr*, RTAX_MAX> addresses{};
  for (int number = 0; number < RTAX_MAX && !afterHeader.empty(); ++number) {
    if (!(present & 1 << number)) continue;
    // Each takes its length rounded up to four bytes, and four when it is empty.
    const size_t size = std::max<size_t>((afterHeader[0] + 3) & ~3, 4);
    if (size > afterHeader.size()) break;
    addresses[number] = reinterpret_cast<const sockaddr*>(afterHeader.data());
    afterHeader = afterHeader.subspan(size);
  }
  return addresses;
}

std::string InterfaceName(unsigned index) {
  char name[IF_NAMESIZE];
  return ::if_indextoname(index, name) ? name : "";
}

}  // namespace fenwa::platform
