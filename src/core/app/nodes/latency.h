#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/tasks.h"
#include "core/app/nodes/auto_pick.h"
#include "core/app/nodes/node_control.h"
#include "core/app/nodes/tcp_ping.h"
#include "core/corelog/log.h"
#include "core/tenant/config.h"

namespace fenwa::app {

// Measures every node in the background, one run at a time, and keeps the results in memory. Each appears as
// soon as it is known, and a run ends with one log line that sums up its failures.
class Latency {
 public:
  struct View {
    // By tag: 0 for a failure, else the time to show. A node that is being measured has no entry.
    std::map<std::string, int64_t> Values;
    bool Testing = false;
  };

  Latency(const tenant::Config& tenant, ProfileSource profile, PingNetwork network, NodeControl& nodes,
          AutoPick& autoPick, corelog::Log& log, Clock& clock);

  // False when a run is going already.
  bool Test();
  View Get() const;

 private:
  void run(const Context& ctx, const sub::Profile& profile);
  void pingAll(const Context& ctx, const std::vector<sub::Node>& nodes, const sub::Profile& profile);
  void urlTestAll(const Context& ctx, const std::vector<sub::Node>& nodes, const sub::Profile& profile);
  // A failure without a hint of its own takes `fallbackHint`; when that is empty too, it adds none.
  void record(const sub::Node& node, const Measurement& measured, const std::string& fallbackHint);

  const tenant::Config& tenant_;
  const ProfileSource profile_;
  const PingNetwork network_;
  NodeControl& nodes_;
  AutoPick& autoPick_;
  corelog::Log& log_;
  Clock& clock_;

  mutable std::mutex mutex_;
  View view_;
  std::vector<std::string> hints_;  // Of the run that is going.
  Tasks tasks_;
};

}  // namespace fenwa::app
