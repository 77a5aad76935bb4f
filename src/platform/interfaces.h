#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/ip.h"
#include "base/result.h"

namespace fenwa::platform {

struct Interface {
  std::string Name;
  int Mtu = 0;
  bool Up = false;
  bool Loopback = false;
  std::vector<IPPrefix> Addresses;
};

// The network interfaces, in the system's order.
Result<std::vector<Interface>> Interfaces();

// Whether the name is that of a tunnel, ours or another program's.
bool IsTunnel(std::string_view name);
// Whether the name is that of an interface that can lead to a real network.
bool IsPhysical(std::string_view name);

// The interface through which the system would now send a packet to the address; empty without a route.
// Nothing is sent.
std::string InterfaceTowards(const IP& destination);

}  // namespace fenwa::platform
