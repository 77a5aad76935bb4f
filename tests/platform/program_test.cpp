/*
 * Runs real programs through RunProgram and checks the Output they leave: the text of both
 * streams, and a Status whose error says how the run ended. Most scripts go through shell, whose
 * default limit of 60 s turns a hang into a failed expectation. Where a process must be gone or
 * still alive, the tests watch its pid through WatchProcessExit.
 */
#include "platform/program.h"

#include <fcntl.h>
#include <poll.h>

#include <gmock/gmock.h>

#include "base/file.h"
#include "base/tasks.h"
#include "base/text.h"
#include "platform/process_exit.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/expect.h"

namespace fenwa::platform {
namespace {

using namespace fenwa::testing;

Output shell(const std::string& script, const Context& ctx = Context().WithTimeout(60s)) {
  return RunProgram(ctx, {"/bin/sh", {"-c", script}});
}

bool ends(pid_t pid) {
  // No descriptor means the process was gone before the watch began, which counts as ended;
  // otherwise the descriptor turns readable at the exit.
  const UniqueFd exit = Must(WatchProcessExit(pid));
  return !exit || Context().WithTimeout(30s).WaitFd(exit.Get(), POLLIN);
}

TEST(Program, GetsItsArgumentsUntouched) {
  EXPECT_EQ(RunProgram({}, {"/usr/bin/printf", {"[%s]", "a b", "$(id)", "", "*;"}}).Out,
            "[a b][$(id)][][*;]");
}

TEST(Program, ReportsHowItEndedAndKeepsWhatItPrinted) {
  const Output failed = shell("echo out; echo err >&2; exit 3");
  EXPECT_EQ(failed.Out, "out\n");
  EXPECT_EQ(failed.Err, "err\n");
  EXPECT_EQ(ErrorOf(failed.Status), "exit status 3");
  EXPECT_EQ(ErrorOf(shell("kill -9 $$").Status), "signal 9");
  EXPECT_EQ(ErrorOf(RunProgram({}, {"true"}).Status), "true: not an absolute path");
  EXPECT_THAT(ErrorOf(RunProgram({}, {"/no/such"}).Status), ::testing::HasSubstr("No such file"));
}

TEST(Program, TakesAndGivesMoreThanAPipeHolds) {
  const std::string input(3 << 20, 'x');
  // tee copies its input to both streams, 3 MiB each, so a runner that wrote everything before it
  // read, or drained one stream first, would block until the deadline.
  const Output copied = RunProgram(Context().WithTimeout(60s), {"/usr/bin/tee", {"/dev/stderr"}, input});
  EXPECT_TRUE(copied.Status);
  EXPECT_TRUE(copied.Out == input && copied.Err == input);
  EXPECT_TRUE(RunProgram({}, {"/bin/true", {}, input}).Status) << "unread input must raise no SIGPIPE";
}

TEST(Program, InheritsNoDescriptor) {
  // F_DUPFD leaves close-on-exec clear, so the shell would find this number open if it were passed
  // on.
  const UniqueFd inheritable(::fcntl(STDERR_FILENO, F_DUPFD, 77));
  EXPECT_FALSE(shell("test -e /proc/self/fd/" + std::to_string(inheritable.Get())).Status);
}

TEST(Program, IsKilledAtTheDeadline) {
  EXPECT_EQ(ErrorOf(shell("sleep 600", Context().WithTimeout(50ms)).Status), "context deadline exceeded");
}

TEST(Program, IsKilledWithItsChildrenOnCancellation) {
  const TempDir folder;
  const std::string pidFile = folder / "pid";
  Output output;
  Tasks tasks;
  tasks.Go([&](const Context& ctx) { output = shell("sleep 600 & echo $! >" + pidFile + "; wait", ctx); });
  // The newline shows that the whole pid is there, since the file exists before echo fills it.
  ASSERT_TRUE(Eventually([&] { return ReadFile(pidFile).value_or("").ends_with('\n'); }));
  tasks.Stop();
  EXPECT_EQ(ErrorOf(output.Status), "context canceled");
  EXPECT_TRUE(ends(*ParseInt<pid_t>(Trim(Must(ReadFile(pidFile))))));
}

TEST(Program, IsOverEvenWhenItLeavesAChildHoldingItsOutput) {
  // The sleep keeps the output's write end open, so waiting for end of file would run into the 60
  // s limit.
  const Output output = shell("sleep 600 & echo $!");
  EXPECT_TRUE(output.Status);
  ::kill(ParseInt<pid_t>(Trim(output.Out)).value(), SIGKILL);
}

TEST(ProcessExit, IsSeenOnlyOnceTheProcessHasEnded) {
  ChildProcess child({"sleep", "600"});
  const UniqueFd exit = Must(WatchProcessExit(child.Pid()));
  EXPECT_FALSE(Context().WithTimeout(20ms).WaitFd(exit.Get(), POLLIN));
  child.Signal(SIGKILL);
  EXPECT_TRUE(Context().WithTimeout(30s).WaitFd(exit.Get(), POLLIN));
  child.Wait();
  EXPECT_FALSE(Must(WatchProcessExit(child.Pid())));
}

}  // namespace
}  // namespace fenwa::platform
