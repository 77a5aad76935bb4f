#include "platform/connection_owner.h"

#include <linux/inet_diag.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>

#include "base/unique_fd.h"
#include "platform/linux/netlink.h"
#include "platform/linux/processes.h"

namespace fenwa::platform {
namespace {

// The kernel's record of one socket, named by its ends, which it finds without going through the others. For
// UDP the kernel reads the ends the other way round.
std::optional<inet_diag_msg> askForSocket(uint8_t family, Transport transport, const IP& local, uint16_t port,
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
    if (message->nlmsg_type == SOCK_DIAG_BY_FAMILY) return netlink::Body<inet_diag_msg>(*message);
  }
  return std::nullopt;
}

std::optional<inet_diag_msg> findSocket(Transport transport, const IP& address, uint16_t port, const IP& peer,
                                        uint16_t peerPort) {
  const IP local = address.Unmap();
  const IP remote = peer.Unmap();
  if (local.Is4() != remote.Is4()) return std::nullopt;
  // An IPv4 connection of a socket that also speaks IPv6 is found among the IPv4 ones.
  return askForSocket(local.Is4() ? AF_INET : AF_INET6, transport, local, port, remote, peerPort);
}

}  // namespace

std::optional<uid_t> ConnectionUser(Transport transport, const IP& address, uint16_t port, const IP& peer,
                                    uint16_t peerPort) {
  const auto socket = findSocket(transport, address, port, peer, peerPort);
  if (!socket) return std::nullopt;
  return socket->idiag_uid;
}

std::string ConnectionOwner(Transport transport, const IP& address, uint16_t port, const IP& peer,
                            uint16_t peerPort) {
  const auto found = findSocket(transport, address, port, peer, peerPort);
  if (!found || found->idiag_inode == 0) return {};

  const std::string socket = "socket:[" + std::to_string(found->idiag_inode) + "]";
  const auto holdsIt = [&](const std::filesystem::path& process) {
    return AnyEntry(process / "fd", [&](const auto& descriptor) { return LinkTarget(descriptor) == socket; });
  };
  // A program that opens one connection mostly opens more, so the process that held the last one is asked
  // first. Whichever holds the socket is the answer, even if its number has passed to another.
  static std::mutex mutex;
  static std::filesystem::path lastOwner;
  std::filesystem::path owner;
  {
    const std::lock_guard lock(mutex);
    owner = lastOwner;
  }
  if (owner.empty() || !holdsIt(owner)) {
    const auto folders = ProcessFolders();
    const auto holder = std::ranges::find_if(
        folders, [&](const auto& process) { return process != owner && holdsIt(process); });
    if (holder == folders.end()) return {};
    owner = *holder;
    const std::lock_guard lock(mutex);
    lastOwner = owner;
  }
  return LinkTarget(owner / "exe");
}

}  // namespace fenwa::platform
