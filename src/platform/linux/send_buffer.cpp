/*
 * Reads a socket's send buffer limit and the memory queued against it from the kernel's counters.
 */
#include "platform/send_buffer.h"

#include <linux/sock_diag.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>

namespace fenwa::platform {

std::optional<SendBuffer> SendBufferOf(int socket) {
  std::array<uint32_t, SK_MEMINFO_VARS> memory{};
  socklen_t size = sizeof memory;
  // The kernel sets `size` to what it wrote; an answer that stops before the queued counter would
  // leave a misleading zero there.
  if (::getsockopt(socket, SOL_SOCKET, SO_MEMINFO, memory.data(), &size) != 0 ||
      size < sizeof(uint32_t) * (SK_MEMINFO_WMEM_QUEUED + 1))
    return std::nullopt;
  return SendBuffer{.Size = memory[SK_MEMINFO_SNDBUF], .Queued = memory[SK_MEMINFO_WMEM_QUEUED]};
}

}  // namespace fenwa::platform
