#include "core/app/engine_alarms.h"

namespace fenwa::app {

EngineAlarms::EngineAlarms(corelog::Log& log, std::function<void()> proxyFailed,
                           std::function<void(const Context&)> checkClock)
    : log_(log), checkClock_(std::move(checkClock)) {
  tasks_.Go([this, proxyFailed = std::move(proxyFailed)](const Context& ctx) {
    while (failures_.Receive(ctx)) proxyFailed();
  });
  log_.OnProxyFailure([this] { failures_.Send(true); });
  log_.OnClockCheck([this] {
    if (checkingClock_.exchange(true)) return;
    const bool started = tasks_.Go([this](const Context& ctx) {
      checkClock_(ctx);
      checkingClock_ = false;
    });
    if (!started) checkingClock_ = false;
  });
}

EngineAlarms::~EngineAlarms() {
  log_.OnProxyFailure({});
  log_.OnClockCheck({});
}

}  // namespace fenwa::app
