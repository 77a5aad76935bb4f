#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "proxy/engine/connection_info.h"

namespace fenwa::app {

struct ConnItem {
  std::string ID;
  std::string Host;  // With the port.
  std::string Network;
  std::string Protocol;
  std::string Process;
  std::string Route;
  int64_t Up = 0;
  int64_t Down = 0;
  int64_t CreatedAt = 0;  // Unix milliseconds.
  bool Live = false;

  void Describe(auto& field) {
    field("id", ID);
    field("host", Host);
    field("network", Network);
    field("protocol", Protocol);
    field("process", Process);
    field("route", Route);
    field("up", Up);
    field("down", Down);
    field("created_at", CreatedAt);
    field("live", Live);
  }
};

// The user's connections as the activity page shows them: open before closed, newest first, at most 300, and
// without those that the core's own program opened or that go to its own hosts.
std::vector<ConnItem> ListActivity(const proxy::ConnectionLists& connections, std::string_view ownProgram,
                                   const std::vector<std::string>& ownHosts);

}  // namespace fenwa::app
