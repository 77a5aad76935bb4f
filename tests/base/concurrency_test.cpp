#include <poll.h>

#include <atomic>

#include "base/channel.h"
#include "base/tasks.h"
#include "base/unique_fd.h"
#include "support/expect.h"
#include "support/manual_clock.h"

namespace fenwa {
namespace {

using testing::ErrorOf;

TEST(Context, EndsWithItsParentOrAtTheEarlierDeadline) {
  CancelSource parent;
  CancelSource child(parent.Ctx().WithTimeout(1h));
  EXPECT_LE(child.Ctx().WithTimeout(5h).Remaining(), 1h);
  EXPECT_EQ(ErrorOf(child.Ctx().WithTimeout(0s).Check()), "context deadline exceeded");

  int calls = 0;
  const auto kept = child.Ctx().OnCancel([&] { ++calls; });
  child.Ctx().OnCancel([&] { calls += 100; }).reset();
  parent.Cancel();
  parent.Cancel();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ErrorOf(child.Ctx().Check()), "context canceled");
  EXPECT_TRUE(CancelSource(parent.Ctx()).Ctx().Cancelled());
}

TEST(Tasks, EndingTheGroupInterruptsEveryKindOfWait) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const UniqueFd silent(ends[0]);
  const UniqueFd writer(ends[1]);
  Channel<int> empty;
  std::atomic<int> interrupted = 0;
  for (int round = 0; round < 100; ++round) {
    Tasks tasks;
    tasks.Go([&](const Context& ctx) { interrupted += !Clock::System().Sleep(ctx, 1h); });
    tasks.Go([&](const Context& ctx) { interrupted += !empty.Receive(ctx); });
    tasks.Go([&](const Context& ctx) { interrupted += !ctx.WaitFd(silent.Get(), POLLIN); });
  }
  EXPECT_EQ(interrupted, 300);
}

TEST(Tasks, WaitCoversTasksStartedByTasksAndStopRefusesNewOnes) {
  Channel<int> results;
  Tasks tasks;
  tasks.Go([&](const Context&) { tasks.Go([&](const Context&) { results.Send(7); }); });
  tasks.Wait();
  EXPECT_EQ(results.Receive(Context().WithTimeout(0s)), 7);
  tasks.Stop();
  EXPECT_FALSE(tasks.Go([](const Context&) {}));
}

TEST(Tasks, EveryTicksOnTheInjectedClock) {
  testing::ManualClock clock;
  std::atomic<int> ticks = 0;
  Tasks tasks;
  tasks.Every(clock, 30s, [&](const Context&) { ++ticks; });
  clock.Tick(29s);
  EXPECT_EQ(ticks, 0);
  clock.Tick(1s);
  clock.Tick(30s);
  EXPECT_EQ(ticks, 2);
}

}  // namespace
}  // namespace fenwa
