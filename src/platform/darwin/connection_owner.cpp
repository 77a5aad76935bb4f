/*
 * Finds the process behind a socket by walking the descriptors of the running processes until one
 * matches. `findProcess` does the walk and takes the test as a function: `ConnectionOwner` tests
 * the local end, `ConnectionUser` both ends. Processes that cannot be read yield no descriptors
 * and are passed over. Nothing is kept between calls, so each search sees the current state and
 * costs a new walk.
 */
#include "platform/connection_owner.h"

#include <libproc.h>
#include <netinet/in.h>
#include <sys/proc_info.h>

#include <functional>
#include <vector>

namespace fenwa::platform {
namespace {

// Processes and descriptors can appear between asking for a list's size and reading it.
constexpr size_t kSpareEntries = 64;

std::vector<pid_t> processes() {
  // The first call only asks for the count; a failure counts as 0. With 500 processes there is
  // room for 564. The result is in processes, but the buffer's size is given in bytes.
  std::vector<pid_t> pids(std::max(::proc_listallpids(nullptr, 0), 0) + kSpareEntries);
  const int count = ::proc_listallpids(pids.data(), static_cast<int>(pids.size() * sizeof(pid_t)));
  pids.resize(std::max(count, 0));
  return pids;
}

std::vector<proc_fdinfo> descriptors(pid_t pid) {
  int bytes = ::proc_pidinfo(pid, PROC_PIDLISTFDS, 0, nullptr, 0);
  if (bytes <= 0) return {};
  // Here both results are in bytes: 80 bytes are 10 entries of 8 bytes, so the list gets 74 and is
  // then cut to what was really written.
  std::vector<proc_fdinfo> list(bytes / sizeof(proc_fdinfo) + kSpareEntries);
  bytes = ::proc_pidinfo(pid, PROC_PIDLISTFDS, 0, list.data(),
                         static_cast<int>(list.size() * sizeof(proc_fdinfo)));
  list.resize(std::max(bytes, 0) / sizeof(proc_fdinfo));
  return list;
}

// The socket's two ends, or null if it is of another transport or a TCP listener. A listener
// shares its local port with the connections accepted from it, so it could otherwise be taken for
// one of them.
const in_sockinfo* ends(const socket_info& socket, Transport transport) {
  const bool tcp = transport == Transport::Tcp;
  // The kind tells which member of the union `soi_proto` is filled, so it is checked before any is
  // read.
  if (socket.soi_kind != (tcp ? SOCKINFO_TCP : SOCKINFO_IN)) return nullptr;
  if (tcp ? socket.soi_proto.pri_tcp.tcpsi_state == TSI_S_LISTEN : socket.soi_protocol != IPPROTO_UDP)
    return nullptr;
  return tcp ? &socket.soi_proto.pri_tcp.tcpsi_ini : &socket.soi_proto.pri_in;
}

IP localAddress(const in_sockinfo& ends) {
  // A socket flagged for IPv4 keeps its address in the last 4 bytes of the 16-byte field. The
  // dereference relies on 4 and 16 being valid address lengths.
  return *(ends.insi_vflag & INI_IPV4
               ? IP::FromBytes({reinterpret_cast<const uint8_t*>(&ends.insi_laddr.ina_46.i46a_addr4), 4})
               : IP::FromBytes(ends.insi_laddr.ina_6.s6_addr));
}

IP foreignAddress(const in_sockinfo& ends) {
  return *(ends.insi_vflag & INI_IPV4
               ? IP::FromBytes({reinterpret_cast<const uint8_t*>(&ends.insi_faddr.ina_46.i46a_addr4), 4})
               : IP::FromBytes(ends.insi_faddr.ina_6.s6_addr));
}

bool matches(const socket_info& socket, Transport transport, const IP& address, uint16_t port) {
  const in_sockinfo* found = ends(socket, transport);
  // The port is in network byte order inside an int, so it is cut to 16 bits before the swap: 443
  // is stored as 01 BB, reads as 0xBB01 on a little-endian machine, and comes back as 443.
  if (!found || ntohs(static_cast<uint16_t>(found->insi_lport)) != port) return false;
  const IP local = localAddress(*found);
  return local.Unmap() == address.Unmap() || local.IsUnspecified();
}

// A socket that sends anywhere has no foreign end.
bool matchesBoth(const socket_info& socket, Transport transport, const IP& address, uint16_t port,
                 const IP& peer, uint16_t peerPort) {
  if (!matches(socket, transport, address, port)) return false;
  // `matches` has just found the ends, so this cannot be null.
  const in_sockinfo& found = *ends(socket, transport);
  const IP foreign = foreignAddress(found);
  if (foreign.IsUnspecified()) return transport == Transport::Udp;
  return foreign.Unmap() == peer.Unmap() && ntohs(static_cast<uint16_t>(found.insi_fport)) == peerPort;
}

// The first process with a socket that `wanted` accepts.
std::optional<pid_t> findProcess(const std::function<bool(const socket_info&)>& wanted) {
  for (const pid_t pid : processes()) {
    for (const proc_fdinfo& descriptor : descriptors(pid)) {
      socket_fdinfo socket;
      // A process can end or close the descriptor after it was listed. Only a full-sized result is
      // passed to `wanted`, since a failed read leaves `socket` unfilled.
      if (descriptor.proc_fdtype == PROX_FDTYPE_SOCKET &&
          ::proc_pidfdinfo(pid, descriptor.proc_fd, PROC_PIDFDSOCKETINFO, &socket, sizeof socket) ==
              sizeof socket &&
          wanted(socket.psi)) {
        return pid;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::string ConnectionOwner(Transport transport, const IP& address, uint16_t port, const IP& /*peer*/,
                            uint16_t /*peerPort*/) {
  const auto pid =
      findProcess([&](const socket_info& socket) { return matches(socket, transport, address, port); });
  char path[PROC_PIDPATHINFO_MAXSIZE];
  // `path` is uninitialised unless `proc_pidpath` succeeds, so a process that has ended since the
  // search gives an empty string.
  return pid && ::proc_pidpath(*pid, path, sizeof path) > 0 ? path : "";
}

std::vector<std::string> ConnectionOwners(std::span<const SocketEnds> sockets) {
  std::vector<std::string> owners;
  for (const SocketEnds& ends : sockets) {
    owners.push_back(ConnectionOwner(ends.Protocol, ends.Address, ends.Port, ends.Peer, ends.PeerPort));
  }
  return owners;
}

std::optional<uid_t> ConnectionUser(Transport transport, const IP& address, uint16_t port, const IP& peer,
                                    uint16_t peerPort) {
  const auto pid = findProcess([&](const socket_info& socket) {
    return matchesBoth(socket, transport, address, port, peer, peerPort);
  });
  proc_bsdshortinfo info;
  // The process may be gone by now; a result of another size gives none instead of a user read
  // from unfilled memory.
  if (!pid || ::proc_pidinfo(*pid, PROC_PIDT_SHORTBSDINFO, 0, &info, sizeof info) != sizeof info)
    return std::nullopt;
  return info.pbsi_uid;
}

}  // namespace fenwa::platform
