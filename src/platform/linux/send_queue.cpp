/*
 * Reads a socket's count of outgoing bytes; for TCP this includes bytes sent but not yet
 * acknowledged.
 */
#include "platform/send_queue.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace fenwa::platform {

std::optional<size_t> SendQueue(int socket) {
  int queued = 0;
  if (::ioctl(socket, SIOCOUTQ, &queued) != 0 || queued < 0) return std::nullopt;
  return queued;
}

}  // namespace fenwa::platform
