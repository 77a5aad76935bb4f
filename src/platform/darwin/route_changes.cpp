#include "platform/route_changes.h"

#include <fcntl.h>
#include <net/if.h>
#include <net/if_dl.h>

#include "platform/darwin/route_message.h"
#include "platform/interfaces.h"

namespace fenwa::platform {
namespace {

// The interface whose link or address the message is about; empty for any other message.
std::string subjectOf(std::span<const uint8_t> message) {
  if (message.size() < sizeof(ifa_msghdr)) return {};
  // The header of a link's message begins as that of an address's does.
  const auto& header = *reinterpret_cast<const ifa_msghdr*>(message.data());
  if (header.ifam_type == RTM_IFINFO) return InterfaceName(header.ifam_index);
  if (header.ifam_type != RTM_NEWADDR && header.ifam_type != RTM_DELADDR) return {};
  // The name in the message still serves when the interface has been unplugged.
  const sockaddr* link = RouteAddresses(message.subspan(sizeof header), header.ifam_addrs)[RTAX_IFP];
  if (!link || link->sa_family != AF_LINK) return InterfaceName(header.ifam_index);
  const auto& named = *reinterpret_cast<const sockaddr_dl*>(link);
  return {named.sdl_data, named.sdl_nlen};
}

// Reads all that the socket holds. True when a message counts, or reports were lost.
template <class Counts>
bool drain(int socket, const Counts& counts) {
  bool changed = false;
  for (alignas(rt_msghdr) uint8_t message[2048];;) {
    const ssize_t size = ::read(socket, message, sizeof message);
    if (size < 0 && errno == ENOBUFS) {
      changed = true;
      continue;
    }
    if (size <= 0) return changed;
    changed |= counts(std::span<const uint8_t>(message, static_cast<size_t>(size)));
  }
}

}  // namespace

Result<UniqueFd> OpenRouteSocket() {
  UniqueFd socket(::socket(PF_ROUTE, SOCK_RAW, AF_UNSPEC));
  if (!socket || ::fcntl(socket.Get(), F_SETFL, O_NONBLOCK) != 0) return FailErrno("routing socket");
  return socket;
}

bool DrainRouteSocket(int socket) {
  return drain(socket, [](std::span<const uint8_t> message) { return IsPhysical(subjectOf(message)); });
}

// The routing socket tells of routes too; only its messages about addresses count.
Result<UniqueFd> OpenAddressSocket() { return OpenRouteSocket(); }

bool DrainAddressSocket(int socket) {
  return drain(socket, [](std::span<const uint8_t> message) {
    if (message.size() < sizeof(ifa_msghdr)) return false;
    const uint8_t type = reinterpret_cast<const ifa_msghdr*>(message.data())->ifam_type;
    return type == RTM_NEWADDR || type == RTM_DELADDR;
  });
}

}  // namespace fenwa::platform
