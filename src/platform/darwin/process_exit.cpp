#include "platform/process_exit.h"

#include <sys/event.h>

namespace fenwa::platform {

Result<UniqueFd> WatchProcessExit(pid_t pid) {
  UniqueFd queue(::kqueue());
  if (!queue) return FailErrno("kqueue");
  struct kevent change;
  EV_SET(&change, pid, EVFILT_PROC, EV_ADD, NOTE_EXIT, 0, nullptr);
  if (::kevent(queue.Get(), &change, 1, nullptr, 0, nullptr) == 0) return queue;
  if (errno == ESRCH) return UniqueFd();
  return FailErrno("kevent");
}

}  // namespace fenwa::platform
