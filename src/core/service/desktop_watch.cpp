#include "core/service/desktop_watch.h"

#include <poll.h>

#include "platform/process_exit.h"

namespace fenwa::service {

Result<> DesktopWatch::Watch(const platform::Peer& desktop) {
  if (desktop.Pid <= 0) return Fail("unknown process");
  const std::lock_guard lock(mutex_);
  if (watched_[desktop.Uid].contains(desktop.Pid)) return {};
  auto exit = platform::WatchProcessExit(desktop.Pid);
  if (!exit) return Fail(exit.error());
  const bool started = tasks_.Go([this, desktop, exit = std::move(*exit)](const Context& ctx) {
    const bool ended = !exit || ctx.WaitFd(exit.Get(), POLLIN);
    if (forget(desktop) && ended) gone_(desktop.Uid);
  });
  if (!started) return Fail("no thread");
  watched_[desktop.Uid].insert(desktop.Pid);
  return {};
}

// Answers whether it was its user's last.
bool DesktopWatch::forget(const platform::Peer& desktop) {
  const std::lock_guard lock(mutex_);
  std::set<pid_t>& processes = watched_[desktop.Uid];
  processes.erase(desktop.Pid);
  return processes.empty();
}

}  // namespace fenwa::service
