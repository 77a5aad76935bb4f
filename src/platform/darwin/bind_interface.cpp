/*
 * Binds by interface index, and asks the socket for its family because IPv4 and IPv6 have separate
 * options.
 */
#include "platform/bind_interface.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace fenwa::platform {

Result<> BindToInterface(int socket, const std::string& name) {
  const unsigned index = ::if_nametoindex(name.c_str());
  sockaddr_storage local{};
  socklen_t size = sizeof local;
  // An unknown name gives index 0, which must not reach `setsockopt`: there it would lift a
  // binding instead of setting one.
  if (index == 0 || ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
    return FailErrno("bind to " + name);
  }
  const bool v6 = local.ss_family == AF_INET6;
  if (::setsockopt(socket, v6 ? IPPROTO_IPV6 : IPPROTO_IP, v6 ? IPV6_BOUND_IF : IP_BOUND_IF, &index,
                   sizeof index) != 0) {
    return FailErrno("bind to " + name);
  }
  return {};
}

}  // namespace fenwa::platform
