/*
 * Repeats the greeting to the core through a one-shot timer until an answer arrives, which is
 * logged and handed to `onAnswer`. `firstFailure_` marks the start of the wait, for both the
 * patience limit and the logged duration.
 */
#include "desktop/model/core_wait.h"

#include "desktop/client/gui_log.h"

namespace fenwa::desktop {
namespace {

constexpr std::chrono::seconds kRetryAfter(1);
constexpr std::chrono::seconds kPatience(20);

}  // namespace

Task<> CoreWait::start(std::function<void(const Hello&)> onAnswer) {
  try {
    const Hello hello = co_await core_.hello();
    logAnswer(hello);
    onAnswer(hello);
  } catch (const CoreError& failure) {
    noteFailure(failure);
    retry_.once(kRetryAfter, [this, onAnswer] { start(onAnswer); });
  }
}

void CoreWait::noteFailure(const CoreError& failure) {
  if (!firstFailure_) firstFailure_ = scheduler_.now();
  // Failures in the first 20 seconds stay silent: with the first at 0 s, one at 19 s returns here
  // and one at 20 s goes on.
  if (scheduler_.now() - *firstFailure_ < kPatience) return;
  // Looked up only while the phase is not yet unreachable, so later retries do not log it again.
  if (session_.phase() != Phase::unreachable) logServiceState();
  session_.showUnreachable(failure.message);
}

void CoreWait::logAnswer(const Hello& hello) const {
  QString detail = hello.version.value_or("?");
  if (firstFailure_) {
    const auto waited = std::chrono::round<std::chrono::seconds>(scheduler_.now() - *firstFailure_);
    detail += QString("，等了 %1 秒").arg(waited.count());
  }
  GuiLog::write(GuiLog::info, QString("连上核心服务（核心 %1）").arg(detail));
}

Task<> CoreWait::logServiceState() {
  const QString state = co_await diagnostics_.serviceState();
  GuiLog::write(GuiLog::error, "20 秒仍连不上核心服务（显示「正在连接后台服务」）：" + state);
}

}  // namespace fenwa::desktop
