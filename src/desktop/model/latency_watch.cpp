/*
 * Polls the node list on a repeating timer while the core reports a test as running. `test()` and
 * `testQuietly()` share that timer, and `announce_` records whether its end is to be shown.
 */
#include "desktop/model/latency_watch.h"

#include <utility>

#include "desktop/i18n/text.h"

namespace fenwa::desktop {
namespace {

constexpr std::chrono::milliseconds kPeriod(400);

}  // namespace

Task<> LatencyWatch::test() {
  toasts_.pin("正在测试延迟…"_t);
  try {
    co_await core_.testLatency();
  } catch (const CoreError& failure) {
    session_.report(failure);
    co_return;
  }
  const auto nodes = co_await attempt(core_.nodes());
  if (nodes) state_.nodes = *nodes;
  announce_ = true;
  watch();
}

Task<> LatencyWatch::testQuietly() {
  co_await attempt(core_.testLatency());
  watch();
}

void LatencyWatch::watch() {
  if (!timer_.isStarted()) timer_.repeat(kPeriod, [this] { look(); });
}

void LatencyWatch::stop() {
  timer_.stop();
  toasts_.unpin();
  announce_ = false;
  looking_ = false;
}

Task<> LatencyWatch::look() {
  // At this pace, requests to a core that hangs would use up the process's descriptors.
  if (std::exchange(looking_, true)) co_return;
  const auto nodes = co_await attempt(core_.nodes());
  looking_ = false;
  if (nodes) state_.nodes = *nodes;
  // A failed read leaves the previous list in place, and its `testing` flag decides whether
  // polling goes on.
  if (state_.nodes.value().testing) co_return;
  timer_.stop();
  // Taking the flag resets it, so a later quiet test ends without a message.
  if (std::exchange(announce_, false)) toasts_.show("延迟测试完成"_t);
}

}  // namespace fenwa::desktop
