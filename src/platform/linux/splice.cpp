#include "platform/splice.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>

namespace fenwa::platform {
namespace {

sigset_t brokenPipe() {
  sigset_t signals;
  ::sigemptyset(&signals);
  ::sigaddset(&signals, SIGPIPE);
  return signals;
}

}  // namespace

bool CanSplice() { return true; }

Result<SplicePipe> OpenSplicePipe(size_t capacity) {
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return FailErrno("pipe");
  SplicePipe pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
  // Above the system's limit for one pipe the default stays, which only costs more calls.
  (void)::fcntl(pipe.WriteEnd.Get(), F_SETPIPE_SZ, static_cast<int>(capacity));
  return pipe;
}

// Splicing into a socket whose peer has gone raises SIGPIPE, which no flag turns off as sending can. So the
// calling thread keeps it blocked, and takes the one that the failure left pending, lest it come later.
ssize_t Splice(int from, int to, size_t count) {
  static const sigset_t signals = brokenPipe();
  thread_local const bool blocked = ::pthread_sigmask(SIG_BLOCK, &signals, nullptr) == 0;
  const ssize_t moved = ::splice(from, nullptr, to, nullptr, count, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
  if (moved < 0 && errno == EPIPE && blocked) {
    const timespec now{};
    ::sigtimedwait(&signals, nullptr, &now);
    errno = EPIPE;
  }
  return moved;
}

}  // namespace fenwa::platform
