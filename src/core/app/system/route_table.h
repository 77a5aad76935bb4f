#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/tools.h"

namespace fenwa::app {

// One line of the routing table, as netstat prints it.
struct Route {
  std::string Destination;
  std::string Gateway;
  std::string Flags;
  std::string Device;

  bool IsDefault() const { return Destination == "default"; }
  // It serves only sockets that are bound to its device.
  bool IsScoped() const { return Flags.contains('I'); }
  // It covers so much of the internet that it is there to capture traffic.
  bool IsWide() const;
};

// `family` is "inet" or "inet6". Empty when the table cannot be read.
std::vector<Route> ReadRoutes(platform::Tools& tools, const char* family);

}  // namespace fenwa::app
