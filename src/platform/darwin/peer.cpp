#include "platform/peer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fenwa::platform {

Result<Peer> PeerOf(int socket) {
  Peer peer;
  gid_t group = 0;
  if (::getpeereid(socket, &peer.Uid, &group) != 0) return FailErrno("peer credentials");
  socklen_t size = sizeof peer.Pid;
  if (::getsockopt(socket, SOL_LOCAL, LOCAL_PEERPID, &peer.Pid, &size) != 0) peer.Pid = 0;
  return peer;
}

}  // namespace fenwa::platform
