#pragma once

#include <cstdint>
#include <string>

#include "base/ip.h"

namespace fenwa::platform {

enum class Transport { Tcp, Udp };

// The executable of the process that holds the socket with this local address and port. Empty when there is
// none or it is not ours to see. It searches the processes, which takes milliseconds.
std::string ConnectionOwner(Transport transport, const IP& address, uint16_t port);

}  // namespace fenwa::platform
