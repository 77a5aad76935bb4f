#pragma once

#include "desktop/model/connection_state.h"
#include "desktop/model/latency_watch.h"
#include "desktop/model/rate_meter.h"
#include "desktop/model/session.h"

namespace fenwa::desktop {

// Keeps the status, the rates and the node list fresh while the user is signed in. A core that has stopped
// answering leaves the last values on show.
class StatusPoll {
 public:
  StatusPoll(CoreClient& core, ConnectionState& state, Session& session, LatencyWatch& latency,
             Scheduler& scheduler)
      : core_(core),
        state_(state),
        session_(session),
        latency_(latency),
        scheduler_(scheduler),
        timer_(scheduler) {}

  const RateMeter& rates() const { return rates_; }

  // Ends after the first cycle, which reads everything.
  Task<> start();
  void stop();
  // One cycle out of turn.
  Task<> readAll() { return cycle(true); }

 private:
  Task<> cycle(bool full);
  Task<> read(bool withNodes);

  CoreClient& core_;
  ConnectionState& state_;
  Session& session_;
  LatencyWatch& latency_;
  Scheduler& scheduler_;
  Timer timer_;
  RateMeter rates_;
  int tick_ = 0;
};

}  // namespace fenwa::desktop
