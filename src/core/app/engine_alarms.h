#pragma once

#include <atomic>
#include <functional>

#include "base/channel.h"
#include "base/tasks.h"
#include "core/corelog/log.h"

namespace fenwa::app {

// Takes what the log notices in the engine's errors off the engine's thread, which must neither wait nor be
// called back. However many errors come, each reaction runs on one thread at a time.
class EngineAlarms {
 public:
  // `proxyFailed` hears of every failed connection through a node and must be brief. `checkClock` hears of
  // errors about a certificate's dates, except those that come while it runs.
  EngineAlarms(corelog::Log& log, std::function<void()> proxyFailed,
               std::function<void(const Context&)> checkClock);
  ~EngineAlarms();

 private:
  corelog::Log& log_;
  const std::function<void(const Context&)> checkClock_;
  Channel<bool> failures_;
  std::atomic<bool> checkingClock_ = false;
  Tasks tasks_;
};

}  // namespace fenwa::app
