#include "platform/readiness.h"

#include <sys/event.h>

#include <algorithm>
#include <array>
#include <ctime>

namespace fenwa::platform {
namespace {

constexpr uintptr_t kWakeIdent = 0;
constexpr size_t kBatch = 128;

}  // namespace

Result<std::unique_ptr<Readiness>> Readiness::Open() {
  UniqueFd queue(::kqueue());
  if (!queue) return FailErrno("kqueue");
  struct kevent wake{};
  EV_SET(&wake, kWakeIdent, EVFILT_USER, EV_ADD | EV_CLEAR, 0, 0, nullptr);
  if (::kevent(queue.Get(), &wake, 1, nullptr, 0, nullptr) != 0) return FailErrno("kevent");
  return std::unique_ptr<Readiness>(new Readiness(std::move(queue), UniqueFd()));
}

Readiness::~Readiness() = default;

// Both filters are removed when the descriptor closes.
Result<> Readiness::Watch(int descriptor, uint64_t token) {
  std::array<struct kevent, 2> watch{};
  void* const data = reinterpret_cast<void*>(static_cast<uintptr_t>(token));
  EV_SET(&watch[0], descriptor, EVFILT_READ, EV_ADD | EV_CLEAR, 0, 0, data);
  EV_SET(&watch[1], descriptor, EVFILT_WRITE, EV_ADD | EV_CLEAR, 0, 0, data);
  if (::kevent(queue_.Get(), watch.data(), watch.size(), nullptr, 0, nullptr) != 0)
    return FailErrno("kevent");
  return {};
}

// A filter enabled again reports what is there by then.
Result<> Readiness::HoldReading(int descriptor, uint64_t token, bool held) {
  struct kevent change{};
  EV_SET(&change, descriptor, EVFILT_READ, held ? EV_DISABLE : EV_ENABLE, 0, 0,
         reinterpret_cast<void*>(static_cast<uintptr_t>(token)));
  if (::kevent(queue_.Get(), &change, 1, nullptr, 0, nullptr) != 0) return FailErrno("kevent");
  return {};
}

void Readiness::Forget(int descriptor) {
  std::array<struct kevent, 2> changes{};
  EV_SET(&changes[0], descriptor, EVFILT_READ, EV_DELETE, 0, 0, nullptr);
  EV_SET(&changes[1], descriptor, EVFILT_WRITE, EV_DELETE, 0, 0, nullptr);
  ::kevent(queue_.Get(), changes.data(), static_cast<int>(changes.size()), nullptr, 0, nullptr);
}

size_t Readiness::Wait(std::span<Notice> room, std::optional<Duration> limit) {
  std::array<struct kevent, kBatch> events;
  timespec span{};
  if (limit) {
    const auto nanoseconds = std::max(limit->count(), Duration::rep{0});
    span = {.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000),
            .tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000)};
  }
  const int count = ::kevent(queue_.Get(), nullptr, 0, events.data(),
                             static_cast<int>(std::min(room.size(), kBatch)), limit ? &span : nullptr);
  size_t filled = 0;
  for (int i = 0; i < count; ++i) {
    const struct kevent& event = events[i];
    if (event.filter == EVFILT_USER) continue;
    const bool failed = (event.flags & EV_ERROR) != 0;
    const bool ended = (event.flags & EV_EOF) != 0;
    const bool reading = event.filter == EVFILT_READ;
    room[filled++] = {.Token = reinterpret_cast<uintptr_t>(event.udata),
                      .Readable = reading || failed,
                      .Writable = !reading || failed,
                      .ReadingEnded = failed || (reading && ended),
                      .WritingEnded = failed || (!reading && ended)};
  }
  return filled;
}

void Readiness::Wake() {
  struct kevent wake{};
  EV_SET(&wake, kWakeIdent, EVFILT_USER, 0, NOTE_TRIGGER, 0, nullptr);
  ::kevent(queue_.Get(), &wake, 1, nullptr, 0, nullptr);
}

}  // namespace fenwa::platform
