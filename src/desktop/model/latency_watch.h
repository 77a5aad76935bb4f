#pragma once

#include "desktop/model/connection_state.h"
#include "desktop/model/session.h"

namespace fenwa::desktop {

// Starts latency tests, and reads the node list often while one runs so that results appear as they come.
class LatencyWatch {
 public:
  LatencyWatch(CoreClient& core, ConnectionState& state, Session& session, Toasts& toasts,
               Scheduler& scheduler)
      : core_(core), state_(state), session_(session), toasts_(toasts), timer_(scheduler) {}

  // The user's test, whose start and end are announced.
  Task<> test();
  Task<> testQuietly();

  // Follows the running test to its end.
  void watch();
  void stop();

 private:
  Task<> look();

  CoreClient& core_;
  ConnectionState& state_;
  Session& session_;
  Toasts& toasts_;
  Timer timer_;
  bool announce_ = false;
  bool looking_ = false;
};

}  // namespace fenwa::desktop
