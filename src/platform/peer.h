#pragma once

#include <sys/types.h>

#include "base/result.h"

namespace fenwa::platform {

struct Peer {
  uid_t Uid = 0;
  pid_t Pid = 0;  // 0 when the process cannot be seen from here.
};

// Who is at the other end of a connected Unix socket, as the kernel vouches for it.
Result<Peer> PeerOf(int socket);

}  // namespace fenwa::platform
