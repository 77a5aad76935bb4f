#include "platform/routes.h"

#include <sys/sysctl.h>

#include "platform/darwin/route_message.h"
#include "platform/socket_address.h"

namespace fenwa::platform {
namespace {

Result<std::vector<uint8_t>> dumpTable() {
  int name[] = {CTL_NET, PF_ROUTE, 0, AF_UNSPEC, NET_RT_DUMP, 0};
  size_t size = 0;
  if (::sysctl(name, std::size(name), nullptr, &size, nullptr, 0) != 0) return FailErrno("routing table");
  size *= 2;  // It can grow between the two calls.
  std::vector<uint8_t> table(size);
  if (::sysctl(name, std::size(name), table.data(), &size, nullptr, 0) != 0)
    return FailErrno("routing table");
  table.resize(size);
  return table;
}

std::optional<Route> readRoute(const rt_msghdr& header, std::span<const uint8_t> afterHeader) {
  const auto addresses = RouteAddresses(afterHeader, header.rtm_addrs);
  const auto destination = AddressOf(addresses[RTAX_DST]);
  if (!destination || !(header.rtm_flags & RTF_UP) || header.rtm_flags & RTF_WASCLONED) return std::nullopt;
  const sockaddr* mask = header.rtm_flags & RTF_HOST ? nullptr : addresses[RTAX_NETMASK];
  return Route{.Destination = {*destination, mask ? PrefixBits(*mask, addresses[RTAX_DST]->sa_family)
                                                  : destination->Bits()},
               .Gateway = AddressOf(addresses[RTAX_GATEWAY]),
               .Interface = InterfaceName(header.rtm_index)};
}

}  // namespace

Result<std::vector<Route>> Routes() {
  const auto table = dumpTable();
  if (!table) return Fail(table.error());
  std::vector<Route> routes;
  std::vector<Route> scoped;  // These serve only sockets that are bound to their interface.
  for (std::span<const uint8_t> rest = *table; rest.size() >= sizeof(rt_msghdr);) {
    const auto& header = *reinterpret_cast<const rt_msghdr*>(rest.data());
    if (header.rtm_msglen < sizeof header || header.rtm_msglen > rest.size()) break;
    if (auto route = readRoute(header, rest.first(header.rtm_msglen).subspan(sizeof header))) {
      (header.rtm_flags & RTF_IFSCOPE ? scoped : routes).push_back(std::move(*route));
    }
    rest = rest.subspan(header.rtm_msglen);
  }
  routes.insert(routes.end(), scoped.begin(), scoped.end());
  return routes;
}

}  // namespace fenwa::platform
