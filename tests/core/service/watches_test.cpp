/*
 * Checks the two watchers that tell the service about events outside it: the end of a user's
 * processes and changes of the network. The first test uses real child processes and a channel,
 * the second real network messages under a manual clock.
 */
#include <gtest/gtest.h>

#include "base/channel.h"
#include "core/service/desktop_watch.h"
#include "core/service/network_watch.h"
#include "platform/route_changes.h"
#include "support/child_process.h"
#include "support/expect.h"
#include "support/manual_clock.h"
#include "support/network.h"

namespace fenwa::service {
namespace {

using namespace fenwa::testing;

TEST(DesktopWatch, ReportsAUserWhenTheLastOfTheirProcessesEnds) {
  ChildProcess first({"sleep", "600"});
  ChildProcess second({"sleep", "600"});
  Channel<uid_t> gone;
  std::optional<DesktopWatch> watch(std::in_place, [&](uid_t uid) { gone.Send(uid); });
  // The first process is given twice but must count once.
  for (const pid_t pid : {first.Pid(), first.Pid(), second.Pid()}) Must(watch->Watch({501, pid}));
  Must(watch->Watch({503, ::getpid()}));

  first.Signal(SIGKILL);
  first.Wait();
  Must(watch->Watch({502, first.Pid()}));
  // Reading 502 first also shows that the death of the first process did not report 501, whose
  // second process is still alive.
  EXPECT_EQ(gone.Receive(Context().WithTimeout(30s)), 502U)
      << "a process that is gone already counts as ended";
  second.Signal(SIGKILL);
  EXPECT_EQ(gone.Receive(Context().WithTimeout(30s)), 501U);

  watch.reset();
  // User 503 is watched through the test's own process, which is alive, so stopping the watch must
  // not report that user.
  EXPECT_FALSE(gone.Receive(Context().WithTimeout(0s)))
      << "each user once, and none because the watch stopped";
}

TEST(NetworkWatch, ReportsABurstOnceAfterTwoQuietSeconds) {
  SKIP_UNLESS(EnterPrivateNetwork());
  // Opened before the first change, so that its message waits in the socket even if the task
  // starts late.
  const UniqueFd socket = Must(platform::OpenRouteSocket());
  ManualClock clock;
  std::atomic<int> changes = 0;
  Tasks tasks;
  tasks.Go([&](const Context& ctx) { WatchNetwork(ctx, socket.Get(), clock, [&] { ++changes; }); });

  RunToEnd({"ip", "link", "add", "en0", "type", "veth"});
  clock.Tick(1500ms);
  RunToEnd({"ip", "addr", "add", "10.0.0.2/24", "dev", "en0"});
  // Lets the watcher see the second change at 1750 ms. The next tick ends at 3500 ms, which is
  // 1750 quiet milliseconds, and the last step reaches the full two seconds at 3750 ms.
  clock.Tick(250ms);
  clock.Tick(1750ms);
  EXPECT_EQ(changes, 0);
  clock.Advance(250ms);
  EXPECT_TRUE(Eventually([&] { return changes == 1; }));
}

}  // namespace
}  // namespace fenwa::service
