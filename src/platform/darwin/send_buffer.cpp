#include "platform/send_buffer.h"

#include <sys/socket.h>

namespace fenwa::platform {

std::optional<SendBuffer> SendBufferOf(int socket) {
  int size = 0;
  int queued = 0;
  socklen_t length = sizeof size;
  if (::getsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0) return std::nullopt;
  length = sizeof queued;
  if (::getsockopt(socket, SOL_SOCKET, SO_NWRITE, &queued, &length) != 0) return std::nullopt;
  if (size < 0 || queued < 0) return std::nullopt;
  return SendBuffer{.Size = static_cast<size_t>(size), .Queued = static_cast<size_t>(queued)};
}

}  // namespace fenwa::platform
