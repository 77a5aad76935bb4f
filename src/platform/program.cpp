#include "platform/program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <array>
#include <csignal>

#include "base/defer.h"
#include "base/unique_fd.h"
#include "platform/process_exit.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): no header of macOS declares it.

namespace fenwa::platform {
namespace {

// One standard stream of the child.
struct Stream {
  UniqueFd Ours;
  UniqueFd Theirs;
};
using Streams = std::array<Stream, 3>;

Result<Streams> openStreams() {
  Streams streams;
  for (size_t number = 0; number < streams.size(); ++number) {
    // The input is a socket so that writing to a child that has gone raises no signal.
    int ends[2];
    const int status = number == STDIN_FILENO ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : ::pipe(ends);
    if (status != 0) return FailErrno("pipe");
    streams[number] = {UniqueFd(ends[0]), UniqueFd(ends[1])};
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  }
  return streams;
}

// The child leads a process group of its own and starts with default signal handling.
Result<pid_t> spawn(const Command& command, const Streams& streams) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  const Defer release([&] {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  });
  for (int number = 0; number < 3; ++number) {
    ::posix_spawn_file_actions_adddup2(&actions, streams[number].Theirs.Get(), number);
  }
  short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef __APPLE__
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#else
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  ::posix_spawnattr_setflags(&attributes, flags);
  sigset_t signals;
  sigemptyset(&signals);
  ::posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  ::posix_spawnattr_setsigdefault(&attributes, &signals);

  std::vector<char*> arguments{const_cast<char*>(command.Program.c_str())};
  for (const std::string& argument : command.Arguments)
    arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, arguments[0], &actions, &attributes, arguments.data(), environ);
  if (error != 0) return FailErrno(command.Program, error);
  return pid;
}

// Sends what fits, and closes the stream once there is nothing more to send.
void feed(UniqueFd& stream, std::string_view& input) {
  if (!stream) return;
  const ssize_t sent = ::send(stream.Get(), input.data(), input.size(), MSG_NOSIGNAL);
  if (sent > 0) input.remove_prefix(sent);
  if (input.empty() || (sent < 0 && errno != EAGAIN && errno != EINTR)) stream.Reset();
}

// Takes what has arrived, at most one pipe's worth, and closes the stream at its end.
void collect(UniqueFd& stream, std::string& text) {
  if (!stream) return;
  std::array<char, 65536> buffer;
  const ssize_t count = ::read(stream.Get(), buffer.data(), buffer.size());
  if (count > 0) text.append(buffer.data(), count);
  if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) stream.Reset();
}

// Serves the child's streams until it ends. The end of its output is no sign of that: a program it left
// running may hold the pipes for ever.
Result<> attend(const Context& ctx, pid_t pid, Streams& streams, std::string_view input, Output& output) {
  const auto exit = WatchProcessExit(pid);
  if (!exit) return Fail(exit.error());
  const auto interrupt = ctx.OnCancel([pid] { ::kill(-pid, SIGKILL); });
  auto& [in, out, err] = streams;
  for (bool ended = !*exit;;) {
    feed(in.Ours, input);
    collect(out.Ours, output.Out);
    collect(err.Ours, output.Err);
    if (ended) return {};
    if (auto alive = ctx.Check(); !alive) return alive;
    pollfd watched[] = {{exit->Get(), POLLIN, 0},
                        {in.Ours.Get(), POLLOUT, 0},
                        {out.Ours.Get(), POLLIN, 0},
                        {err.Ours.Get(), POLLIN, 0}};
    ::poll(watched, std::size(watched), static_cast<int>(Millis(ctx.Remaining()) + 1));
    ended = watched[0].revents != 0;
  }
}

Result<> run(const Context& ctx, const Command& command, Output& output) {
  if (!command.Program.starts_with('/')) return Fail(command.Program + ": not an absolute path");
  if (auto alive = ctx.Check(); !alive) return alive;
  auto streams = openStreams();
  if (!streams) return Fail(streams.error());
  const auto pid = spawn(command, *streams);
  if (!pid) return Fail(pid.error());
  for (Stream& stream : *streams) stream.Theirs.Reset();

  const Result<> attended = attend(ctx, *pid, *streams, command.Input, output);
  if (!attended) ::kill(-*pid, SIGKILL);
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0) {
    if (errno != EINTR) return FailErrno("waitpid");
  }
  if (!attended) return attended;
  if (WIFSIGNALED(status))
    return ctx.Cancelled() ? ctx.Check() : Fail("signal " + std::to_string(WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0) return Fail("exit status " + std::to_string(WEXITSTATUS(status)));
  return {};
}

}  // namespace

Output RunProgram(const Context& ctx, const Command& command) {
  Output output;
  output.Status = run(ctx, command, output);
  return output;
}

}  // namespace fenwa::platform
