/*
 * Ends work by deadline or by cancellation. Cancellation is a flag and a list of listeners in a
 * state that copies of a context share; CancelSource sets the flag, takes the list and runs the
 * actions outside the state's lock. A deadline is just a value, which each wait checks for itself.
 * Waits on a condition variable or a descriptor subscribe an action that wakes them.
 */
#include "base/context.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/unique_fd.h"

namespace fenwa {
namespace {

// One subscriber. Its own lock is held while the action runs, so that unsubscribing can wait for that
// without any lock being shared with other subscribers.
struct Listener {
  std::mutex Mutex;
  std::function<void()> Action;
};

}  // namespace

struct Context::State {
  std::atomic<bool> Cancelled = false;
  std::mutex Mutex;
  std::vector<std::shared_ptr<Listener>> Listeners;
};

Context Context::WithTimeout(Duration timeout) const {
  Context child = *this;
  // The cap of a year keeps a huge timeout from overflowing the sum.
  const Instant deadline = std::chrono::steady_clock::now() + std::min<Duration>(timeout, 24h * 365);
  // A child cannot outlast its parent: with 5 s left, a timeout of 10 s still ends after 5 s.
  child.deadline_ = std::min(deadline, deadline_.value_or(deadline));
  return child;
}

bool Context::Cancelled() const { return state_ && state_->Cancelled; }

bool Context::Done() const { return Cancelled() || Remaining() == Duration::zero(); }

Result<> Context::Check() const {
  if (Cancelled()) return Fail("context canceled");
  if (Done()) return Fail("context deadline exceeded");
  return {};
}

Duration Context::Remaining(Duration limit) const {
  if (deadline_) limit = std::min<Duration>(limit, *deadline_ - std::chrono::steady_clock::now());
  return std::max(limit, Duration::zero());
}

Context::Subscription Context::OnCancel(std::function<void()> action) const {
  if (!state_) return {};
  std::unique_lock lock(state_->Mutex);
  if (state_->Cancelled) {
    lock.unlock();
    action();
    return {};
  }
  auto listener = std::make_shared<Listener>();
  listener->Action = std::move(action);
  state_->Listeners.push_back(listener);
  // The deleter is the unsubscribing. It takes the listener off the list, then waits for a running
  // action by locking its mutex. Clearing the action covers a Cancel that has already taken the
  // list but not yet come to this listener.
  return {listener.get(), [state = state_, listener](void*) {
            {
              const std::lock_guard listeners(state->Mutex);
              std::erase(state->Listeners, listener);
            }
            const std::lock_guard running(listener->Mutex);
            listener->Action = nullptr;
          }};
}

bool Context::Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                   const std::function<bool()>& ready) const {
  const auto over = [&] { return ready() || Cancelled(); };
  while (!ready()) {
    if (Done()) return false;
    // The subscription's action takes the mutex, so subscribing and unsubscribing happen outside it.
    lock.unlock();
    // Taking the waiter's mutex keeps the notification from falling between its test of the flag
    // and its sleep, where it would be lost.
    Subscription wake = OnCancel([&changed, mutex = lock.mutex()] {
      const std::lock_guard guard(*mutex);
      changed.notify_all();
    });
    lock.lock();
    if (deadline_) {
      changed.wait_until(lock, *deadline_, over);
    } else {
      changed.wait(lock, over);
    }
    lock.unlock();
    wake.reset();
    lock.lock();
  }
  return true;
}

void Context::Wait() const {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  Wait(lock, never, [] { return false; });
}

Result<> Context::WaitFd(int fd, short events) const {
  UniqueFd cancelled;
  UniqueFd cancel;
  if (state_) {
    int ends[2];
    if (::pipe(ends) != 0) return FailErrno("pipe");
    for (const int end : ends) ::fcntl(end, F_SETFD, FD_CLOEXEC);
    cancelled.Reset(ends[0]);
    cancel.Reset(ends[1]);
  }
  // Declared after the pipe's ends, so it is destroyed first and no action can write to a closed
  // descriptor.
  const Subscription wake =
      OnCancel([&] { [[maybe_unused]] const auto written = ::write(cancel.Get(), "x", 1); });
  for (;;) {
    if (auto alive = Check(); !alive) return alive;
    pollfd watched[] = {{fd, events, 0}, {cancelled.Get(), POLLIN, 0}};
    // The extra millisecond keeps a remainder below one from becoming a poll of zero, which would
    // spin.
    if (::poll(watched, 2, static_cast<int>(Millis(Remaining()) + 1)) < 0 && errno != EINTR)
      return FailErrno("poll");
    if (watched[0].revents != 0) return {};
  }
}

CancelSource::CancelSource(Context parent) : context_(parent) {
  context_.state_ = std::make_shared<Context::State>();
  // The new state must be in place by now: a parent that is already cancelled runs Cancel at once.
  parent_ = parent.OnCancel([this] { Cancel(); });
}

void CancelSource::Cancel() {
  std::vector<std::shared_ptr<Listener>> listeners;
  {
    const std::lock_guard lock(context_.state_->Mutex);
    context_.state_->Cancelled = true;
    // Emptying the list means that a second Cancel, such as the destructor's, runs no action
    // twice.
    listeners.swap(context_.state_->Listeners);
  }
  for (const auto& listener : listeners) {
    const std::lock_guard running(listener->Mutex);
    if (listener->Action) listener->Action();
  }
}

}  // namespace fenwa
