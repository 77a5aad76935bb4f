#include "core/service/stop_signal.h"

#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace fenwa::service {
namespace {

sigset_t stopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  return signals;
}

}  // namespace

void HoldStopSignals() {
  const sigset_t signals = stopSignals();
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void WaitForStop() {
  const sigset_t signals = stopSignals();
  int received = 0;
  ::sigwait(&signals, &received);
}

void RequestStop() { ::kill(::getpid(), SIGTERM); }

}  // namespace fenwa::service
