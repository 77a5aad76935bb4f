#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/tasks.h"
#include "core/app/nodes/node_control.h"
#include "core/app/settings/preferences.h"
#include "core/corelog/log.h"

namespace fenwa::app {

// Moves the traffic to a backup after three failed checks of the node in use, to the automatic group when no
// backup answers, and back after five good checks of the user's node. The user always has the last word: a
// check that began before a reset changes nothing.
class Failover {
 public:
  Failover(Preferences& preferences, NodeControl& nodes, corelog::Log& log, Clock& clock)
      : preferences_(preferences), nodes_(nodes), log_(log), clock_(clock) {}

  // Checks every 30 s from now on.
  void Start();

  // Keeps the first three tags that differ from one another and from the user's node, and returns to that
  // node.
  void SetBackups(const std::vector<std::string>& tags, bool failback);
  // Runs the user's own selection, which no check can cross, and resets when it succeeds.
  bool Overrule(const std::function<bool()>& select);
  // For an engine that has stopped.
  void Reset();

  // The backup or the automatic group that stands in for the user's node; empty when none does.
  std::string Active() const;

 private:
  struct State {
    uint64_t Resets = 0;
    std::string Active;
    int Fails = 0;       // In a row, of the node in use.
    int Recoveries = 0;  // In a row, of the user's node while another is in use.
  };
  struct Switch {
    std::string Tag;
    corelog::Level Level;
    std::string Message;
  };

  void check(const Context& ctx);
  std::optional<Switch> decide(const Context& ctx, const Prefs& prefs, State& state);
  Switch leave(const Context& ctx, const Prefs& prefs, const std::string& failed);
  void resetLocked() { state_ = {.Resets = state_.Resets + 1}; }

  Preferences& preferences_;
  NodeControl& nodes_;
  corelog::Log& log_;
  Clock& clock_;

  mutable std::mutex mutex_;  // Held over a selection, never over a probe.
  State state_;
  Tasks tasks_;
};

}  // namespace fenwa::app
