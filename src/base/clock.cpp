/*
 * Reads the system's clocks and sleeps by waiting on a context with a shortened deadline, so that
 * cancelling the caller's context ends a sleep early.
 */
#include "base/clock.h"

namespace fenwa {
namespace {

class SystemClock final : public Clock {
 public:
  Time Now() const override { return std::chrono::system_clock::now(); }
  Instant Steady() const override { return std::chrono::steady_clock::now(); }
  bool Sleep(const Context& ctx, Duration span) override {
    ctx.WithTimeout(span).Wait();
    return !ctx.Done();
  }
};

}  // namespace

Clock& Clock::System() {
  static SystemClock clock;
  return clock;
}

}  // namespace fenwa
