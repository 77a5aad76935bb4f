/*
 * Asks the kernel which user and process are at the other end of a local socket.
 */
#include "platform/peer.h"

#include <sys/socket.h>

namespace fenwa::platform {

Result<Peer> PeerOf(int socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return FailErrno("peer credentials");
  // The call can succeed without a peer; the user is then -1, which must not pass for a real one.
  if (credentials.uid == static_cast<uid_t>(-1))
    return Fail("peer credentials: the socket has no local peer");
  return Peer{.Uid = credentials.uid, .Pid = credentials.pid};
}

}  // namespace fenwa::platform
