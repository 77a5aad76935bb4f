#include "platform/route_changes.h"

#include <sys/socket.h>

#include "platform/interfaces.h"
#include "platform/linux/netlink.h"

namespace fenwa::platform {
namespace {

// The interface whose link or address the message is about; empty for any other message.
std::string subjectOf(const nlmsghdr& message) {
  switch (message.nlmsg_type) {
    case RTM_NEWLINK:
    case RTM_DELLINK: {
      const auto name = netlink::Attribute(message, sizeof(ifinfomsg), IFLA_IFNAME);
      return name.empty() ? "" : std::string(name.begin(), name.end() - 1);
    }
    case RTM_NEWADDR:
    case RTM_DELADDR:
      return netlink::InterfaceName(netlink::Body<ifaddrmsg>(message).ifa_index);
    default:
      return {};
  }
}

// A non-blocking socket that the kernel tells of the changes in these groups.
Result<UniqueFd> subscribe(uint32_t groups, std::string_view what) {
  UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE));
  const sockaddr_nl address{.nl_family = AF_NETLINK, .nl_groups = groups};
  if (!socket || ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return FailErrno(std::string(what));
  }
  return socket;
}

// Reads all that the socket holds. True when a message counts, or reports were lost.
template <class Counts>
bool drain(int socket, const Counts& counts) {
  bool changed = false;
  for (netlink::Datagram datagram;;) {
    const ssize_t size = ::recv(socket, datagram.Bytes, sizeof datagram.Bytes, 0);
    if (size < 0 && errno == ENOBUFS) {
      changed = true;
      continue;
    }
    if (size <= 0) return changed;
    for (const nlmsghdr* message : netlink::Messages(datagram, size)) changed |= counts(*message);
  }
}

}  // namespace

Result<UniqueFd> OpenRouteSocket() {
  return subscribe(
      RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE,
      "routing socket");
}

bool DrainRouteSocket(int socket) {
  return drain(socket, [](const nlmsghdr& message) { return IsPhysical(subjectOf(message)); });
}

Result<UniqueFd> OpenAddressSocket() {
  return subscribe(RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR, "address socket");
}

bool DrainAddressSocket(int socket) {
  return drain(socket, [](const nlmsghdr& message) {
    return message.nlmsg_type == RTM_NEWADDR || message.nlmsg_type == RTM_DELADDR;
  });
}

}  // namespace fenwa::platform
