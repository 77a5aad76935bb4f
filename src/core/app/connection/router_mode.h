#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/app/connection/connection.h"
#include "core/app/settings/preferences.h"

namespace fenwa::app {

struct RouterState {
  bool Supported = false;
  std::string Firmware;
  std::vector<std::string> LAN;
  std::string Detected;
  bool TProxy = false;
  std::string Reason;
  std::string Mode;
  std::string Way;

  void Describe(auto& field) {
    field("supported", Supported);
    field("firmware", Firmware);
    field("lan", LAN, json::kNullEmpty);
    field("detected", Detected);
    field("tproxy", TProxy);
    field("reason", Reason, json::kOmitEmpty);
    field("mode", Mode);
    field("way", Way);
  }
};

// Acting as the gateway of a local network, which only a Linux router can. Here it says so, keeps the two
// preferences, and lets a mode that an older file holds be switched off.
class RouterMode {
 public:
  RouterMode(Preferences& preferences, Connection& connection)
      : preferences_(preferences), connection_(connection) {}

  RouterState State() const;
  Result<> SetWay(std::string_view way);
  Result<> SetMode(std::string_view mode);

 private:
  Preferences& preferences_;
  Connection& connection_;
};

}  // namespace fenwa::app
