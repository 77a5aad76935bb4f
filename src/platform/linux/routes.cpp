/*
 * Reads the kernel's routing tables over a netlink socket. Routes sends a single dump request and
 * receives datagrams until the kernel marks the end, since the answer may span several. Each
 * message goes through readRoute, which turns it into a Route or drops it, and the kernel's order
 * is kept.
 */
#include "platform/routes.h"

#include <sys/socket.h>

#include <cstring>

#include "base/unique_fd.h"
#include "platform/linux/netlink.h"

namespace fenwa::platform {
namespace {

std::optional<Route> readRoute(const nlmsghdr& message) {
  const auto& body = netlink::Body<rtmsg>(message);
  const auto attribute = [&](unsigned type) { return netlink::Attribute(message, sizeof body, type); };
  const auto device = attribute(RTA_OIF);
  unsigned index = 0;
  // Blackhole, local and broadcast routes are dropped here. So is a route over several next hops,
  // which carries them in RTA_MULTIPATH and has no RTA_OIF of its own.
  if (body.rtm_type != RTN_UNICAST || device.size() != sizeof index) return std::nullopt;
  if (body.rtm_family != AF_INET && body.rtm_family != AF_INET6) return std::nullopt;
  std::memcpy(&index, device.data(), sizeof index);
  const IP any = body.rtm_family == AF_INET ? IP() : *IP::Parse("::");
  // A default route comes without RTA_DST, so it takes the family's `any` with a length of 0, for
  // IPv6 ::/0.
  return Route{.Destination = {IP::FromBytes(attribute(RTA_DST)).value_or(any), body.rtm_dst_len},
               .Gateway = IP::FromBytes(attribute(RTA_GATEWAY)),
               .Interface = netlink::InterfaceName(index)};
}

}  // namespace

Result<std::vector<Route>> Routes() {
  const UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  const struct {
    nlmsghdr Header;
    rtmsg Body;
  } request{
      {.nlmsg_len = sizeof request, .nlmsg_type = RTM_GETROUTE, .nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP}};
  if (!socket || ::send(socket.Get(), &request, sizeof request, 0) < 0) return FailErrno("routing table");

  // The kernel lists the routes to one destination by rising metric.
  std::vector<Route> routes;
  for (netlink::Datagram datagram;;) {
    const ssize_t size = ::recv(socket.Get(), datagram.Bytes, sizeof datagram.Bytes, 0);
    if (size <= 0) return FailErrno("routing table");
    for (const nlmsghdr* message : netlink::Messages(datagram, size)) {
      if (message->nlmsg_type == NLMSG_DONE) return routes;
      // The kernel reports the error as a negative errno, such as -EPERM, hence the change of
      // sign.
      if (message->nlmsg_type == NLMSG_ERROR)
        return FailErrno("routing table", -netlink::Body<nlmsgerr>(*message).error);
      if (auto route = readRoute(*message)) routes.push_back(std::move(*route));
    }
  }
}

}  // namespace fenwa::platform
