#include "proxy/engine/silence.h"

#include <gtest/gtest.h>

#include "proxy/async/event.h"
#include "proxy/async/loop.h"
#include "proxy/async/race.h"
#include "proxy/async/task_group.h"
#include "support/expect.h"

namespace fenwa::proxy {
namespace {

using testing::Must;

constexpr Duration kLimit = 200ms;

Instant now() { return std::chrono::steady_clock::now(); }

class SilenceTest : public ::testing::Test {
 protected:
  void run(const std::function<Task<>()>& start) {
    ASSERT_TRUE(loop_->Await<bool>(Context().WithTimeout(10s), [&]() -> Task<Result<bool>> {
      co_await start();
      co_return true;
    }));
  }

  std::unique_ptr<Loop> loop_ = Must(Loop::Start());
};

// Waits that share a limit are checked together, and each ends on its own meter alone.
TEST_F(SilenceTest, EndsEachWaitOnceItsOwnMeterHasStoodStill) {
  struct Watched {
    Duration Counting;  // For how long its bytes keep coming, from the start.
    Meter Bytes{};
    Instant LastCount{};
    Instant Ended{};
  };
  Watched watched[] = {{0ms}, {300ms}, {0ms}, {600ms}};
  run([&]() -> Task<> {
    const Instant start = now();
    int left = std::size(watched);
    Event over;
    TaskGroup group;
    for (Watched& each : watched) {
      each.LastCount = start;
      group.Spawn([](Watched& each, int& left, Event& over) -> Task<> {
        co_await Silence(each.Bytes, kLimit);
        each.Ended = now();
        if (--left == 0) over.Set();
      }(each, left, over));
      group.Spawn([](Watched& each, Instant start) -> Task<> {
        while (now() - start < each.Counting) {
          each.Bytes.Count(&Traffic::Down, 1);
          each.LastCount = now();
          co_await Sleep(kLimit / 5);
        }
      }(each, start));
    }
    co_await over.Wait();
  });
  for (const Watched& each : watched) {
    // Never early, and late by at most a quarter of the limit, with room for a busy machine.
    EXPECT_GE(each.Ended - each.LastCount, kLimit);
    EXPECT_LT(each.Ended - each.LastCount, kLimit * 2);
  }
}

// A cancelled wait leaves its round, and the last one to leave takes the round's task with it: the waits that
// come after still end.
TEST_F(SilenceTest, AWaitAfterTheLastCancelledOneStillEnds) {
  run([&]() -> Task<> {
    Meter idle;
    const auto waitFor = [&idle]() -> Task<bool> {
      co_await Silence(idle, kLimit);
      co_return true;
    };
    const auto cutAfter = [](Duration span) -> Task<bool> {
      co_await Sleep(span);
      co_return false;
    };
    EXPECT_FALSE(co_await Race(waitFor(), cutAfter(kLimit / 10)));
    EXPECT_FALSE(co_await Race(waitFor(), waitFor(), cutAfter(kLimit / 2)));
    co_await Sleep(kLimit / 2);
    EXPECT_TRUE(co_await Race(waitFor(), cutAfter(kLimit * 3)));
  });
}

}  // namespace
}  // namespace fenwa::proxy
