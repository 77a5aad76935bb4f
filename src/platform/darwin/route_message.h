#pragma once

#include <net/route.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

// Reading the kernel's routing messages.
namespace fenwa::platform {

// The addresses that follow a message's header, by RTAX_ number; null for those its `present` bits leave out.
std::array<const sockaddr*, RTAX_MAX> RouteAddresses(std::span<const uint8_t> afterHeader, int present);

// Empty when no interface has the index.
std::string InterfaceName(unsigned index);

}  // namespace fenwa::platform
