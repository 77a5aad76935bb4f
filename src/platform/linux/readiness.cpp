#include "platform/readiness.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <array>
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

size_t Readiness::Wait(std::span<Notice> room, std::optional<Duration> limit) {
  std::array<epoll_event, kBatch> events;
  timespec span{};
  if (limit) {
    const auto nanoseconds = std::max(limit->count(), Duration::rep{0});
    span = {.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000),
            .tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000)};
  }
  const int count =
      ::epoll_pwait2(queue_.Get(), events.data(), static_cast<int>(std::min(room.size(), kBatch)),
                     limit ? &span : nullptr, nullptr);
  size_t filled = 0;
  for (int i = 0; i < count; ++i) {
    const epoll_event& event = events[i];
    if (event.data.u64 == kWakeToken) {
      uint64_t wakes = 0;
      (void)::read(wake_.Get(), &wakes, sizeof wakes);
      continue;
    }
    const bool failed = (event.events & (EPOLLERR | EPOLLHUP)) != 0;
    const bool ended = failed || (event.events & EPOLLRDHUP) != 0;
    room[filled++] = {.Token = event.data.u64,
                      .Readable = ended || (event.events & (EPOLLIN | EPOLLPRI)) != 0,
                      .Writable = failed || (event.events & EPOLLOUT) != 0,
                      .ReadingEnded = ended,
                      .WritingEnded = failed};
  }
  return filled;
}

void Readiness::Wake() {
  const uint64_t one = 1;
  (void)::write(wake_.Get(), &one, sizeof one);
}

}  // namespace fenwa::platform
