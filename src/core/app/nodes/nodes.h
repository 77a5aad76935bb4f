#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/json_fields.h"
#include "core/subrepo/state.h"

namespace fenwa::app {

// The node list with all that is shown beside it.
struct Nodes {
  subrepo::State Subscription;
  std::string Selected;
  std::string Mode;
  bool TUN = false;
  bool Updating = false;
  std::string LastError;
  std::map<std::string, int64_t> Latency;
  bool Testing = false;
  std::string AutoNow;  // The member that the running automatic group uses.
  std::string AutoPick;
  bool AutoTesting = false;
  std::vector<std::string> Backups;
  bool Failback = true;
  std::string Active;    // What fail-over has switched to.
  bool Changed = false;  // In the answer to a forced update only.

  void Describe(auto& field) {
    Subscription.Describe(field);
    field("selected", Selected);
    field("mode", Mode);
    field("tun", TUN);
    field("updating", Updating);
    field("last_error", LastError, json::kOmitEmpty);
    field("latency", Latency);
    field("testing", Testing);
    field("auto_now", AutoNow, json::kOmitEmpty);
    field("auto_pick", AutoPick, json::kOmitEmpty);
    field("auto_testing", AutoTesting, json::kOmitEmpty);
    field("backups", Backups, json::kOmitEmpty);
    field("failback", Failback);
    field("active", Active, json::kOmitEmpty);
    field("changed", Changed, json::kOmitEmpty);
  }
};

}  // namespace fenwa::app
