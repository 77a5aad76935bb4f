#include "platform/send_queue.h"

#include <sys/socket.h>

namespace fenwa::platform {

std::optional<size_t> SendQueue(int socket) {
  int queued = 0;
  socklen_t size = sizeof queued;
  if (::getsockopt(socket, SOL_SOCKET, SO_NWRITE, &queued, &size) != 0 || queued < 0) return std::nullopt;
  return queued;
}

}  // namespace fenwa::platform
