#include "platform/connection_owner.h"

#include <linux/inet_diag.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>

#include "base/unique_fd.h"
#include "platform/linux/netlink.h"
#include "platform/linux/processes.h"

namespace fenwa::platform {
namespace {

// The inode of the socket of one family with that local end, or 0.
uint32_t findSocket(uint8_t family, Transport transport, const IP& address, uint16_t port) {
  const bool tcp = transport == Transport::Tcp;
  const UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  const struct {
    nlmsghdr Header;
    inet_diag_req_v2 Body;
  } request{{.nlmsg_len = sizeof request,
             .nlmsg_type = SOCK_DIAG_BY_FAMILY,
             .nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP},
            {.sdiag_family = family,
             .sdiag_protocol = static_cast<uint8_t>(tcp ? IPPROTO_TCP : IPPROTO_UDP),
             .idiag_states = ~(1U << TCP_LISTEN | 1U << TCP_TIME_WAIT),
             .id = {.idiag_sport = htons(port)}}};
  if (!socket || ::send(socket.Get(), &request, sizeof request, 0) < 0) return 0;

  for (netlink::Datagram datagram;;) {
    const ssize_t size = ::recv(socket.Get(), datagram.Bytes, sizeof datagram.Bytes, 0);
    if (size <= 0) return 0;
    for (const nlmsghdr* message : netlink::Messages(datagram, size)) {
      if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY) return 0;
      const auto& found = netlink::Body<inet_diag_msg>(*message);
      // Newer kernels also list the sockets that are merely bound, whatever port was asked for.
      if (found.id.idiag_sport != htons(port)) continue;
      const IP local = *IP::FromBytes(
          {reinterpret_cast<const uint8_t*>(found.id.idiag_src), family == AF_INET ? 4U : 16U});
      if (found.idiag_inode != 0 && (local.Unmap() == address || local.IsUnspecified()))
        return found.idiag_inode;
    }
  }
}

// Names one socket by its ends. For UDP the kernel reads them the other way round.
std::optional<uid_t> askForSocket(uint8_t family, Transport transport, const IP& local, uint16_t port,
                                  const IP& peer, uint16_t peerPort) {
  const bool tcp = transport == Transport::Tcp;
  struct {
    nlmsghdr Header;
    inet_diag_req_v2 Body;
  } request{{.nlmsg_len = sizeof request, .nlmsg_type = SOCK_DIAG_BY_FAMILY, .nlmsg_flags = NLM_F_REQUEST},
            {.sdiag_family = family,
             .sdiag_protocol = static_cast<uint8_t>(tcp ? IPPROTO_TCP : IPPROTO_UDP),
             .id = {.idiag_sport = htons(tcp ? port : peerPort),
                    .idiag_dport = htons(tcp ? peerPort : port),
                    .idiag_cookie = {INET_DIAG_NOCOOKIE, INET_DIAG_NOCOOKIE}}}};
  inet_diag_sockid& id = request.Body.id;
  std::ranges::copy((tcp ? local : peer).Bytes(), reinterpret_cast<uint8_t*>(id.idiag_src));
  std::ranges::copy((tcp ? peer : local).Bytes(), reinterpret_cast<uint8_t*>(id.idiag_dst));

  const UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!socket || ::send(socket.Get(), &request, sizeof request, 0) < 0) return std::nullopt;
  netlink::Datagram datagram;
  const ssize_t size = ::recv(socket.Get(), datagram.Bytes, sizeof datagram.Bytes, 0);
  if (size <= 0) return std::nullopt;
  for (const nlmsghdr* message : netlink::Messages(datagram, size)) {
    if (message->nlmsg_type == SOCK_DIAG_BY_FAMILY) return netlink::Body<inet_diag_msg>(*message).idiag_uid;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uid_t> ConnectionUser(Transport transport, const IP& address, uint16_t port, const IP& peer,
                                    uint16_t peerPort) {
  const IP local = address.Unmap();
  const IP remote = peer.Unmap();
  if (local.Is4() != remote.Is4()) return std::nullopt;
  // An IPv4 connection of a socket that also speaks IPv6 is found among the IPv4 ones.
  return askForSocket(local.Is4() ? AF_INET : AF_INET6, transport, local, port, remote, peerPort);
}

std::string ConnectionOwner(Transport transport, const IP& address, uint16_t port) {
  const IP local = address.Unmap();
  uint32_t inode = local.Is4() ? findSocket(AF_INET, transport, local, port) : 0;
  if (inode == 0) inode = findSocket(AF_INET6, transport, local, port);  // which can carry IPv4 too
  if (inode == 0) return {};

  const std::string socket = "socket:[" + std::to_string(inode) + "]";
  const auto isTheSocket = [&](const std::filesystem::path& descriptor) {
    return LinkTarget(descriptor) == socket;
  };
  for (const auto& process : ProcessFolders()) {
    if (AnyEntry(process / "fd", isTheSocket)) return LinkTarget(process / "exe");
  }
  return {};
}

}  // namespace fenwa::platform
