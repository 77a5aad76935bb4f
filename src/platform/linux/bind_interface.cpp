/*
 * Ties a socket to one network interface by name, and passes on the system's error on failure.
 */
#include "platform/bind_interface.h"

#include <sys/socket.h>

namespace fenwa::platform {

Result<> BindToInterface(int socket, const std::string& name) {
  if (::setsockopt(socket, SOL_SOCKET, SO_BINDTODEVICE, name.data(), name.size()) != 0) {
    return FailErrno("bind to " + name);
  }
  return {};
}

}  // namespace fenwa::platform
