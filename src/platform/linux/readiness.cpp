#include "platform/readiness.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>

namespace fenwa::platform {
namespace {

// No descriptor's token: the tokens count from one.
constexpr uint64_t kWakeToken = 0;
constexpr size_t kBatch = 128;

}  // namespace

Result<std::unique_ptr<Readiness>> Readiness::Open() {
  UniqueFd queue(::epoll_create1(EPOLL_CLOEXEC));
  if (!queue) return FailErrno("epoll_create1");
  UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake) return FailErrno("eventfd");
  epoll_event watch{.events = EPOLLIN, .data = {.u64 = kWakeToken}};
  if (::epoll_ctl(queue.Get(), EPOLL_CTL_ADD, wake.Get(), &watch) != 0) return FailErrno("epoll_ctl");
  return std::unique_ptr<Readiness>(new Readiness(std::move(queue), std::move(wake)));
}

Readiness::~Readiness() = default;

Result<> Readiness::Watch(int descriptor, uint64_t token) {
  epoll_event watch{.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET, .data = {.u64 = token}};
  if (::epoll_ctl(queue_.Get(), EPOLL_CTL_ADD, descriptor, &watch) != 0) return FailErrno("epoll_ctl");
  return {};
}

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

size_t Readiness::Wait(std::span<Notice> room, std::optional<Duration> limit) {
  std::array<epoll_event, kBatch> events;
  const int count = waitFor(queue_.Get(), std::span(events).first(std::min(room.size(), kBatch)), limit);
  size_t filled = 0;
  for (int i = 0; i < count; ++i) {
    const epoll_event& event = events[i];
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

void Readiness::Wake() {
  const uint64_t one = 1;
  (void)::write(wake_.Get(), &one, sizeof one);
}

}  // namespace fenwa::platform
