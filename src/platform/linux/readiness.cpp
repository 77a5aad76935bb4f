#include "platform/readiness.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>

namespace fenwa::platform {
namespace {

// No descriptor's tokens: theirs have a generation of one or more in the upper half.
constexpr uint64_t kWakeToken = 0;
constexpr uint64_t kAlarmToken = 1;
constexpr size_t kBatch = 128;
constexpr uint32_t kEverything = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;

}  // namespace

Result<std::unique_ptr<Readiness>> Readiness::Open() {
  UniqueFd queue(::epoll_create1(EPOLL_CLOEXEC));
  if (!queue) return FailErrno("epoll_create1");
  UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake) return FailErrno("eventfd");
  epoll_event watch{.events = EPOLLIN, .data = {.u64 = kWakeToken}};
  if (::epoll_ctl(queue.Get(), EPOLL_CTL_ADD, wake.Get(), &watch) != 0) return FailErrno("epoll_ctl");
  UniqueFd alarm(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!alarm) return FailErrno("timerfd_create");
  watch = {.events = EPOLLIN | EPOLLET, .data = {.u64 = kAlarmToken}};
  if (::epoll_ctl(queue.Get(), EPOLL_CTL_ADD, alarm.Get(), &watch) != 0) return FailErrno("epoll_ctl");
  return std::unique_ptr<Readiness>(new Readiness(std::move(queue), std::move(wake), std::move(alarm)));
}

Readiness::~Readiness() = default;

Result<> Readiness::Watch(int descriptor, uint64_t token) {
  epoll_event watch{.events = kEverything, .data = {.u64 = token}};
  if (::epoll_ctl(queue_.Get(), EPOLL_CTL_ADD, descriptor, &watch) != 0) return FailErrno("epoll_ctl");
  return {};
}

// A change of what is watched looks at the descriptor's state at once, which gives the notice of what came
// while reading was held.
Result<> Readiness::HoldReading(int descriptor, uint64_t token, bool held) {
  epoll_event watch{.events = held ? EPOLLOUT | EPOLLET : kEverything, .data = {.u64 = token}};
  if (::epoll_ctl(queue_.Get(), EPOLL_CTL_MOD, descriptor, &watch) != 0) return FailErrno("epoll_ctl");
  return {};
}

void Readiness::Forget(int descriptor) { ::epoll_ctl(queue_.Get(), EPOLL_CTL_DEL, descriptor, nullptr); }

namespace {

// Kernels before 5.11, and tools that stand in for the kernel, know only the wait in milliseconds, which is
// then rounded up so as not to wake before the limit.
int waitFor(int queue, std::span<epoll_event> events, std::optional<Duration> limit) {
  static std::atomic<bool> precise = true;
  const auto nanoseconds = limit ? std::max(limit->count(), Duration::rep{0}) : 0;
  if (precise) {
    const timespec span{.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000),
                        .tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000)};
    const int count = ::epoll_pwait2(queue, events.data(), static_cast<int>(events.size()),
                                     limit ? &span : nullptr, nullptr);
    if (count >= 0 || errno != ENOSYS) return count;
    precise = false;
  }
  const int milliseconds =
      limit ? static_cast<int>(std::min<Duration::rep>((nanoseconds + 999'999) / 1'000'000, INT_MAX)) : -1;
  return ::epoll_wait(queue, events.data(), static_cast<int>(events.size()), milliseconds);
}

}  // namespace

// A wait with a limit of its own starts a kernel timer and cancels it again, each time; on a virtual machine
// that is two exits to the host when the timer is the next one due. The loop waits thousands of times a
// second with a sleeper ahead, mostly the same one, so the alarm stays set across waits instead: it moves
// only for an earlier sleeper, or once it has rung. A sleeper that has gone since rings it early, which costs
// a wake.
size_t Readiness::Wait(std::span<Notice> room, std::optional<Duration> limit) {
  std::array<epoll_event, kBatch> storage;
  const std::span<epoll_event> events = std::span(storage).first(std::min(room.size(), kBatch));
  int count = 0;
  if (!limit || *limit <= Duration::zero()) {
    count = ::epoll_wait(queue_.Get(), events.data(), static_cast<int>(events.size()), limit ? 0 : -1);
  } else if (const Instant due = std::chrono::steady_clock::now() + *limit;
             due < alarmAt_ && !setAlarm(due)) {
    count = waitFor(queue_.Get(), events, limit);
  } else {
    count = ::epoll_wait(queue_.Get(), events.data(), static_cast<int>(events.size()), -1);
  }
  size_t filled = 0;
  for (int i = 0; i < count; ++i) {
    const epoll_event& event = events[i];
    if (event.data.u64 == kAlarmToken) {
      alarmAt_ = Instant::max();  // Setting it again clears what it counted.
      continue;
    }
    if (event.data.u64 == kWakeToken) {
      uint64_t wakes = 0;
      (void)::read(wake_.Get(), &wakes, sizeof wakes);
      continue;
    }
    // A connection that has failed is hung up as well. An error alone, such as a datagram socket's report of
    // a closed port, passes once a call has read it.
    const bool hungUp = (event.events & EPOLLHUP) != 0;
    const bool failed = (event.events & EPOLLERR) != 0;
    const bool ended = hungUp || (event.events & EPOLLRDHUP) != 0;
    room[filled++] = {.Token = event.data.u64,
                      .Readable = ended || failed || (event.events & (EPOLLIN | EPOLLPRI)) != 0,
                      .Writable = hungUp || failed || (event.events & EPOLLOUT) != 0,
                      .ReadingEnded = ended,
                      .WritingEnded = hungUp};
  }
  return filled;
}

bool Readiness::setAlarm(Instant due) {
  const auto nanoseconds = due.time_since_epoch().count();
  const itimerspec when{.it_interval = {},
                        .it_value = {.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000),
                                     .tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000)}};
  if (::timerfd_settime(alarm_.Get(), TFD_TIMER_ABSTIME, &when, nullptr) != 0) return false;
  alarmAt_ = due;
  return true;
}

void Readiness::Wake() {
  const uint64_t one = 1;
  (void)::write(wake_.Get(), &one, sizeof one);
}

}  // namespace fenwa::platform
