#include "platform/connection_owner.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "base/text.h"
#include "base/unique_fd.h"
#include "platform/linux/netlink.h"
#include "platform/linux/processes.h"

namespace fenwa::platform {
namespace {

// The kernel's record of one socket, named by its ends, which it finds without going through the others. For
// UDP the kernel reads the ends the other way round.
std::optional<inet_diag_msg> askForSocket(int diag, uint8_t family, Transport transport, const IP& local,
                                          uint16_t port, const IP& peer, uint16_t peerPort) {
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

  if (::send(diag, &request, sizeof request, 0) < 0) return std::nullopt;
  netlink::Datagram datagram;
  const ssize_t size = ::recv(diag, datagram.Bytes, sizeof datagram.Bytes, 0);
  if (size <= 0) return std::nullopt;
  for (const nlmsghdr* message : netlink::Messages(datagram, size)) {
    if (message->nlmsg_type == SOCK_DIAG_BY_FAMILY) return netlink::Body<inet_diag_msg>(*message);
  }
  return std::nullopt;
}

UniqueFd socketDiagnostics() {
  return UniqueFd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
}

std::optional<inet_diag_msg> findSocket(int diag, const SocketEnds& ends) {
  const IP local = ends.Address.Unmap();
  const IP remote = ends.Peer.Unmap();
  if (diag < 0 || local.Is4() != remote.Is4()) return std::nullopt;
  // An IPv4 connection of a socket that also speaks IPv6 is found among the IPv4 ones.
  return askForSocket(diag, local.Is4() ? AF_INET : AF_INET6, ends.Protocol, local, ends.Port, remote,
                      ends.PeerPort);
}

// The socket's number, from a descriptor's link such as "socket:[4711]"; none for any other link.
std::optional<ino_t> socketNumber(std::string_view link) {
  constexpr std::string_view kStart = "socket:[";
  if (!link.starts_with(kStart) || !link.ends_with(']')) return std::nullopt;
  return ParseInt<ino_t>(link.substr(kStart.size(), link.size() - kStart.size() - 1));
}

// The sockets still looked for, each by its number with the answers that wait for it.
using Sought = std::vector<std::pair<ino_t, std::vector<size_t>>>;

// Gives the sockets of `sought` that the process holds its program as their answer, and takes them out of
// `sought`. Its descriptors are read as the kernel lists them, without paths made for them: a search of the
// processes reads thousands.
void answerFrom(pid_t pid, Sought& sought, std::vector<std::string>& owners) {
  const std::string folder = "/proc/" + std::to_string(pid);
  const UniqueFd descriptors(::open((folder + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!descriptors) return;
  std::string program;
  alignas(dirent64) std::array<char, 4096> entries;
  std::array<char, 64> link;
  for (ssize_t size;
       !sought.empty() && (size = ::getdents64(descriptors.Get(), entries.data(), entries.size())) > 0;) {
    for (ssize_t at = 0; at < size && !sought.empty();) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries.data() + at);
      at += entry->d_reclen;
      if (entry->d_type != DT_LNK) continue;
      const ssize_t length = ::readlinkat(descriptors.Get(), entry->d_name, link.data(), link.size());
      const auto number =
          length > 0 ? socketNumber({link.data(), static_cast<size_t>(length)}) : std::nullopt;
      if (!number) continue;
      const auto found = std::ranges::find(sought, *number, &Sought::value_type::first);
      if (found == sought.end()) continue;
      if (program.empty()) program = LinkTarget(folder + "/exe");
      for (const size_t answer : found->second) owners[answer] = program;
      sought.erase(found);
    }
  }
}

// Keeps the sockets that are still open: once its socket is closed, a connection is looked for no more.
void keepOpen(int diag, Sought& sought, std::span<const SocketEnds> sockets) {
  std::erase_if(sought, [&](const Sought::value_type& each) {
    const auto found = findSocket(diag, sockets[each.second.front()]);
    return !found || found->idiag_inode != each.first;
  });
}

}  // namespace

std::optional<uid_t> ConnectionUser(Transport transport, const IP& address, uint16_t port, const IP& peer,
                                    uint16_t peerPort) {
  const UniqueFd diag = socketDiagnostics();
  const auto socket = findSocket(diag.Get(), {transport, address, port, peer, peerPort});
  if (!socket) return std::nullopt;
  return socket->idiag_uid;
}

std::string ConnectionOwner(Transport transport, const IP& address, uint16_t port, const IP& peer,
                            uint16_t peerPort) {
  const SocketEnds ends{transport, address, port, peer, peerPort};
  return ConnectionOwners({&ends, 1}).front();
}

std::vector<std::string> ConnectionOwners(std::span<const SocketEnds> sockets) {
  std::vector<std::string> owners(sockets.size());
  const UniqueFd diag = socketDiagnostics();
  Sought sought;
  for (size_t i = 0; i < sockets.size(); ++i) {
    const auto found = findSocket(diag.Get(), sockets[i]);
    if (!found || found->idiag_inode == 0) continue;
    const auto same = std::ranges::find(sought, ino_t{found->idiag_inode}, &Sought::value_type::first);
    if (same != sought.end()) {
      same->second.push_back(i);
    } else {
      sought.push_back({found->idiag_inode, {i}});
    }
  }
  if (sought.empty()) return owners;

  // A program that opens one connection mostly opens more, so the processes that held the last ones are
  // asked first. The others, the newest first, are searched only for the sockets still open after that: one
  // that a last owner closed meanwhile would otherwise cost a search of them all. Whichever holds a socket is
  // its answer, even if the number of the process has passed to another.
  static std::mutex mutex;
  static std::vector<pid_t> lastOwners;
  constexpr size_t kOwnersKept = 8;
  std::vector<pid_t> asked;
  {
    const std::lock_guard lock(mutex);
    asked = lastOwners;
  }
  std::vector<pid_t> owning;
  const auto ask = [&](pid_t pid) {
    const size_t before = sought.size();
    answerFrom(pid, sought, owners);
    if (sought.size() < before) owning.push_back(pid);
  };
  for (const pid_t pid : asked) ask(pid);
  if (!sought.empty() && !asked.empty()) keepOpen(diag.Get(), sought, sockets);
  if (!sought.empty()) {
    for (const pid_t pid : ProcessIds()) {
      if (sought.empty()) break;
      if (std::ranges::find(asked, pid) == asked.end()) ask(pid);
    }
  }
  const std::lock_guard lock(mutex);
  for (const pid_t pid : asked) {
    if (owning.size() == kOwnersKept) break;
    if (std::ranges::find(owning, pid) == owning.end()) owning.push_back(pid);
  }
  lastOwners = std::move(owning);
  return owners;
}

}  // namespace fenwa::platform
