#include "proxy/async/loop.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/defer.h"
#include "platform/readiness.h"
#include "proxy/async/event.h"
#include "proxy/async/race.h"
#include "proxy/async/task_group.h"
#include "proxy/failures.h"

namespace fenwa::proxy {
namespace {

thread_local Loop* current = nullptr;

constexpr size_t kNoticesPerTurn = 128;

Instant now() { return std::chrono::steady_clock::now(); }

Error cutShort(const Context& ctx) {
  return ctx.Cancelled() ? ctx.Check().error() : Error{std::string(failure::kTimeout)};
}

// What a thread that awaits a task shares with the loop.
struct Visit {
  std::mutex mutex;
  std::condition_variable changed;
  bool over = false;
  Event cancelled;
};

// The visit is over once its pass is gone, whether the task ran to its end, was cancelled or never started.
std::shared_ptr<Visit> passFor(const std::shared_ptr<Visit>& visit) {
  return {visit.get(), [visit](Visit*) {
            const std::lock_guard lock(visit->mutex);
            visit->over = true;
            visit->changed.notify_all();
          }};
}

Task<> host(std::shared_ptr<Visit> pass, const std::function<Task<>()>& start) {
  co_await Race(start(), pass->cancelled.Wait());
}

// A token holds the slot's index below and its generation above, so that one of a forgotten descriptor,
// whose slot a later one may have, finds nothing. Generations start at one, and so no token is zero.
uint32_t indexOf(uint64_t token) { return static_cast<uint32_t>(token); }
uint32_t generationOf(uint64_t token) { return static_cast<uint32_t>(token >> 32); }

}  // namespace

struct Loop::State {
  struct Slot {
    Descriptor::Side reading;
    Descriptor::Side writing;
    uint32_t generation = 1;
  };

  explicit State(std::unique_ptr<platform::Readiness> system) : readiness(std::move(system)) {}

  void turns() {
    std::array<platform::Readiness::Notice, kNoticesPerTurn> notices;
    std::vector<std::move_only_function<void()>> work;
    while (!over) {
      {
        const std::lock_guard lock(mutex);
        work.swap(posted);
      }
      for (auto& each : work) {
        if (!over) each();
      }
      work.clear();
      if (over) break;

      // Reading the clock costs as much as a short system call on some machines: once a turn, and again only
      // after a wait.
      Instant clock = sleepers.empty() ? Instant() : now();
      const std::optional<Duration> limit = waitLimit(clock);
      const size_t count = readiness->Wait(notices, limit);
      noticesOfLastWait.store(count, std::memory_order_relaxed);
      if (limit != Duration::zero()) {
        const std::lock_guard lock(mutex);
        asleep = false;
        if (!sleepers.empty()) clock = now();
      }
      for (size_t i = 0; i < count; ++i) notice(notices[i]);
      if (!sleepers.empty()) ring(clock);
      WaitList batch;
      ready.MoveTo(batch);
      while (!batch.Empty()) batch.Pop().resume();
    }
    {
      const std::lock_guard lock(mutex);
      posted.clear();  // Dropped here, where what they hold belongs.
    }
    freeParts();
  }

  // Each part leaves the table before it goes, so that what it frees finds none and does without.
  void freeParts() {
    partsFreed = true;
    while (!made.empty()) {
      const auto [index, part, free] = made.back();
      made.pop_back();
      parts[index] = nullptr;
      free(part);
    }
  }

  // None when nothing is due and no other thread has posted work: then the loop sleeps until a post wakes it.
  std::optional<Duration> waitLimit(Instant clock) {
    if (!ready.Empty()) return Duration::zero();
    std::optional<Duration> limit;
    if (!sleepers.empty()) limit = std::max(Duration::zero(), sleepers.begin()->first - clock);
    const std::lock_guard lock(mutex);
    asleep = posted.empty() && limit != Duration::zero();
    return asleep ? limit : Duration::zero();
  }

  void notice(const platform::Readiness::Notice& notice) {
    Slot* slot = find(notice.Token);
    if (!slot) return;
    if (notice.Readable) markReady(slot->reading, notice.ReadingEnded);
    if (notice.Writable) markReady(slot->writing, notice.WritingEnded);
  }

  void markReady(Descriptor::Side& side, bool ended) {
    side.Ready = true;
    side.Ended |= ended;
    side.Waiting.MoveTo(ready);
  }

  void ring(Instant clock) {
    const auto due = sleepers.upper_bound(clock);
    for (auto sleeper = sleepers.begin(); sleeper != due; ++sleeper) sleeper->second.MoveTo(ready);
  }

  Slot* find(uint64_t token) {
    const uint32_t index = indexOf(token);
    if (index >= slots.size() || slots[index].generation != generationOf(token)) return nullptr;
    return &slots[index];
  }

  std::unique_ptr<platform::Readiness> readiness;
  std::deque<Slot> slots;  // Which never move.
  std::vector<uint32_t> freeSlots;
  std::multimap<Instant, WaitList> sleepers;
  WaitList ready;
  std::atomic<size_t> noticesOfLastWait{0};  // Also read by the loop that hands work to this one.
  TaskGroup visits;
  // The loop's own parts, by their type's index, and in the order they were made.
  struct Kept {
    size_t index;
    void* part;
    void (*free)(void*);
  };
  std::vector<void*> parts;
  std::vector<Kept> made;
  bool partsFreed = false;
  bool over = false;

  std::mutex mutex;
  std::vector<std::move_only_function<void()>> posted;
  bool asleep = false;  // Waits for the system, so a post must wake it.
  bool stopping = false;
  std::once_flag stopped;
  std::thread thread;
};

Loop::Loop() = default;

Result<std::unique_ptr<Loop>> Loop::Start() {
  auto readiness = platform::Readiness::Open();
  if (!readiness) return Fail(readiness.error());
  std::unique_ptr<Loop> loop(new Loop);
  loop->state_ = std::make_unique<State>(std::move(*readiness));
  try {
    loop->state_->thread = std::thread([state = loop->state_.get(), self = loop.get()] {
      current = self;
      state->turns();
    });
  } catch (const std::runtime_error& error) {  // The system is out of threads.
    return Fail(error.what());
  }
  return loop;
}

Loop::~Loop() {
  if (state_ && state_->thread.joinable()) Stop();
}

bool Loop::Post(std::move_only_function<void()> work) {
  const std::lock_guard lock(state_->mutex);
  if (state_->stopping) return false;
  state_->posted.push_back(std::move(work));
  if (std::exchange(state_->asleep, false)) state_->readiness->Wake();
  return true;
}

bool Loop::Call(const std::function<void()>& work) {
  bool ran = false;
  run({}, [&]() -> Task<> {
    work();
    ran = true;
    co_return;
  });
  return ran;
}

// Answers why the task would have been cut short; the caller knows whether it was.
Error Loop::run(const Context& ctx, const std::function<Task<>()>& start) {
  if (ctx.Done()) return cutShort(ctx);
  const auto visit = std::make_shared<Visit>();
  Post([this, pass = passFor(visit), &start]() mutable {
    state_->visits.Spawn(host(std::move(pass), start));
  });

  std::unique_lock lock(visit->mutex);
  if (ctx.Wait(lock, visit->changed, [&] { return visit->over; })) return {std::string(failure::kClosed)};
  lock.unlock();
  Post([visit] { visit->cancelled.Set(); });
  lock.lock();
  visit->changed.wait(lock, [&] { return visit->over; });
  return cutShort(ctx);
}

void Loop::Stop(const std::function<void()>& last) {
  std::call_once(state_->stopped, [&] {
    {
      const std::lock_guard lock(state_->mutex);
      state_->stopping = true;
      state_->posted.emplace_back([&] {
        state_->visits.Cancel();
        if (last) last();
        state_->over = true;
      });
      if (std::exchange(state_->asleep, false)) state_->readiness->Wake();
    }
    state_->thread.join();
  });
}

size_t Loop::NoticesOfLastWait() const { return state_->noticesOfLastWait.load(std::memory_order_relaxed); }

Loop& Loop::Current() { return *current; }

size_t Loop::newPartIndex() {
  static std::atomic<size_t> next{0};
  return next++;
}

Loop* Loop::ofThisThread() { return current; }

void* Loop::part(size_t index) const { return index < state_->parts.size() ? state_->parts[index] : nullptr; }

bool Loop::partsFreed() const { return state_->partsFreed; }

void Loop::keep(size_t index, void* part, void (*free)(void*)) {
  State& state = *state_;
  if (index >= state.parts.size()) state.parts.resize(index + 1);
  state.made.reserve(state.made.size() + 1);  // So that the part is not left in the table alone.
  state.made.push_back({index, part, free});
  state.parts[index] = part;
}

void Loop::Wake(WaitList& list) { list.MoveTo(state_->ready); }

Result<uint64_t> Loop::watch(int descriptor) {
  State& state = *state_;
  uint32_t index = 0;
  if (state.freeSlots.empty()) {
    index = static_cast<uint32_t>(state.slots.size());
    state.slots.emplace_back();
  } else {
    index = state.freeSlots.back();
    state.freeSlots.pop_back();
  }
  const uint64_t token = uint64_t{state.slots[index].generation} << 32 | index;
  if (auto watched = state.readiness->Watch(descriptor, token); !watched) {
    forget(token);
    return Fail(watched.error());
  }
  return token;
}

// The descriptor closes after this; a notice that the system still had for it finds the generation changed.
void Loop::forget(uint64_t token) {
  State::Slot& slot = *state_->find(token);
  // Never resumed, as when a descriptor closed under its waiters before.
  WaitList orphans;
  slot.reading.Waiting.MoveTo(orphans);
  slot.writing.Waiting.MoveTo(orphans);
  slot.reading.Ready = slot.writing.Ready = slot.reading.Ended = slot.writing.Ended = false;
  if (++slot.generation == 0) slot.generation = 1;
  state_->freeSlots.push_back(indexOf(token));
}

void Loop::release(uint64_t token, int descriptor) {
  state_->readiness->Forget(descriptor);
  forget(token);
}

Result<> Loop::holdReading(uint64_t token, int descriptor, bool held) {
  return state_->readiness->HoldReading(descriptor, token, held);
}

Descriptor::Side* Loop::side(uint64_t token, bool writing) {
  State::Slot* slot = state_->find(token);
  if (!slot) return nullptr;
  return writing ? &slot->writing : &slot->reading;
}

Task<> Sleep(Duration span) {
  Loop::State& loop = *current->state_;
  const auto sleeper =
      loop.sleepers.emplace(std::piecewise_construct, std::tuple(now() + span), std::tuple());
  const Defer forget([&] { loop.sleepers.erase(sleeper); });
  co_await sleeper->second.Wait();
}

Task<> Yield() {
  struct Turn : std::suspend_always {
    void await_suspend(std::coroutine_handle<> coroutine) {
      WaitList self;
      self.Push(waiter, coroutine);
      Loop::Current().Wake(self);
    }
    Waiter waiter;
  };
  Turn turn;
  co_await turn;
}

}  // namespace fenwa::proxy
