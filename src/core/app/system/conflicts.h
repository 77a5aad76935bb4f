#pragma once

#include <string>
#include <vector>

#include "base/json_fields.h"
#include "platform/interfaces.h"
#include "platform/tools.h"

namespace fenwa::app {

// What else on the computer captures traffic.
struct Conflicts {
  std::vector<std::string> VPN;   // Connected VPN services that take the traffic.
  std::vector<std::string> TUN;   // Other tunnel devices with wide routes, sorted.
  std::vector<std::string> Apps;  // Known proxy and VPN programs that are running.
  std::string Proxy;              // The first system proxy that points at a live local port.

  void Describe(auto& field) {
    field("vpn", VPN);
    field("tun", TUN);
    field("apps", Apps);
    field("proxy", Proxy, json::kOmitEmpty);
  }
};

// Asks the system afresh and changes nothing; a tool that fails contributes nothing.
Conflicts FindConflicts(platform::Tools& tools, const std::string& ownTunnel);

// The name of the core's own TUN device among these, or an empty text.
std::string OwnTunnel(const std::vector<platform::Interface>& interfaces);

}  // namespace fenwa::app
