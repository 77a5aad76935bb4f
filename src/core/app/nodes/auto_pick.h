#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "base/debounce.h"
#include "core/app/nodes/node_control.h"
#include "core/app/nodes/race.h"
#include "core/app/nodes/recent_failures.h"
#include "core/app/session.h"
#include "core/corelog/log.h"
#include "core/store/store.h"

namespace fenwa::app {

// Chooses the member of the engine's automatic group and remembers it across restarts. One re-pick runs at a
// time, and a trigger that comes meanwhile is dropped. The timer, failures and network changes count only
// while the traffic goes through the automatic group. When no node answers, the pick stays.
class AutoPick {
 public:
  struct View {
    std::string Pick;
    bool Testing = false;
  };

  AutoPick(store::Store& store, const Session& session, ProfileSource profile, NodeControl& nodes,
           corelog::Log& log, Clock& clock);

  // Checks every minute from now on whether a re-pick is due.
  void Start();
  View Get() const;

  // True when it found a node that answers. `reason` goes into the log.
  bool Repick(const Context& ctx, const std::string& reason);

  // These three return at once.
  void AfterStart();
  void NoteProxyFailure();
  void NetworkChanged() { networkSettled_.Trigger(); }

 private:
  std::optional<RaceWinner> race(const Context& ctx, const std::string& current);
  void adopt(const RaceWinner& winner, const std::string& reason);
  void backOff(const std::string& reason);
  void check(const Context& ctx);
  void afterNetworkChange(const Context& ctx);
  bool inUse() const;

  store::Store& store_;
  const Session& session_;
  const ProfileSource profile_;
  NodeControl& nodes_;
  corelog::Log& log_;
  Clock& clock_;

  mutable std::mutex mutex_;
  View view_;
  std::optional<Instant> pickedAt_;  // When a re-pick last found a node,
  int64_t trafficThen_ = 0;          // and the engine's traffic total at that time.
  RecentFailures failures_{3, 30s};
  Duration backoff_{};
  std::optional<Instant> retryAt_;

  Debounce networkSettled_;
  Tasks tasks_;
};

}  // namespace fenwa::app
