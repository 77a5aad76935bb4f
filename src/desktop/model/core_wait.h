#pragma once

#include <functional>
#include <optional>

#include "desktop/model/diagnostics.h"
#include "desktop/model/session.h"

namespace fenwa::desktop {

// Asks for the core every second until it answers, and shows it as unreachable when that takes long.
class CoreWait {
 public:
  CoreWait(CoreClient& core, Session& session, Diagnostics& diagnostics, Scheduler& scheduler)
      : core_(core), session_(session), diagnostics_(diagnostics), scheduler_(scheduler), retry_(scheduler) {}

  Task<> start(std::function<void(const Hello&)> onAnswer);

 private:
  void noteFailure(const CoreError& failure);
  void logAnswer(const Hello& hello) const;
  Task<> logServiceState();

  CoreClient& core_;
  Session& session_;
  Diagnostics& diagnostics_;
  Scheduler& scheduler_;
  Timer retry_;
  std::optional<Scheduler::Time> firstFailure_;
};

}  // namespace fenwa::desktop
