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

}  // namespace

Result<UniqueFd> OpenRouteSocket() {
  UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE));
  const sockaddr_nl groups{.nl_family = AF_NETLINK,
                           .nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR |
                                        RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE};
  if (!socket || ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&groups), sizeof groups) != 0) {
    return FailErrno("routing socket");
  }
  return socket;
}

bool DrainRouteSocket(int socket) {
  bool changed = false;
  for (netlink::Datagram datagram;;) {
    const ssize_t size = ::recv(socket, datagram.Bytes, sizeof datagram.Bytes, 0);
    if (size < 0 && errno == ENOBUFS) {
      changed = true;
      continue;
    }
    if (size <= 0) return changed;
    for (const nlmsghdr* message : netlink::Messages(datagram, size))
      changed |= IsPhysical(subjectOf(*message));
  }
}

}  // namespace fenwa::platform
