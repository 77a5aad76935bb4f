#include "proxy/async/loop.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "base/defer.h"
#include "proxy/async/event.h"
#include "proxy/async/race.h"
#include "proxy/async/task_group.h"
#include "proxy/failures.h"

namespace fenwa::proxy {
namespace {

namespace asio = boost::asio;

thread_local Loop* current = nullptr;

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

// The visit is over once its ticket is gone, whether the task ran to its end, was cancelled or never started.
std::shared_ptr<Visit> ticketFor(const std::shared_ptr<Visit>& visit) {
  return {visit.get(), [visit](Visit*) {
            const std::lock_guard lock(visit->mutex);
            visit->over = true;
            visit->changed.notify_all();
          }};
}

Task<> host(std::shared_ptr<Visit> ticket, const std::function<Task<>()>& start) {
  co_await Race(start(), ticket->cancelled.Wait());
}

}  // namespace

struct Loop::State {
  // All sleeps share one system timer. Most are cancelled, which then costs no system call.
  void setAlarm(Instant when) {
    if (when >= alarmTime) return;
    alarmTime = when;
    alarm.expires_at(when);
    alarm.async_wait([this](boost::system::error_code error) {
      if (!error) ring();
    });
  }

  void ring() {
    const auto due = sleepers.upper_bound(now());
    alarmTime = Instant::max();
    if (due != sleepers.end()) setAlarm(due->first);
    WaitList awake;
    for (auto sleeper = sleepers.begin(); sleeper != due; ++sleeper) sleeper->second.MoveTo(awake);
    awake.ResumeAll();
  }

  asio::io_context reactor{1};
  asio::steady_timer alarm{reactor};
  Instant alarmTime = Instant::max();
  std::multimap<Instant, WaitList> sleepers;
  WaitList ready;
  bool turnPosted = false;
  TaskGroup visits;

  std::mutex mutex;
  bool stopping = false;
  std::once_flag stopped;
  std::thread thread;
};

Loop::Loop() : state_(std::make_unique<State>()) {
  state_->thread = std::thread([this] {
    current = this;
    const auto busy = asio::make_work_guard(state_->reactor);
    state_->reactor.run();
  });
}

Result<std::unique_ptr<Loop>> Loop::Start() {
  try {
    return std::unique_ptr<Loop>(new Loop);
  } catch (const std::runtime_error& error) {  // The system is out of descriptors or threads.
    return Fail(error.what());
  }
}

Loop::~Loop() { Stop(); }

bool Loop::Post(std::move_only_function<void()> work) {
  const std::lock_guard lock(state_->mutex);
  if (state_->stopping) return false;
  asio::post(state_->reactor, std::move(work));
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
  Post([this, ticket = ticketFor(visit), &start]() mutable {
    state_->visits.Spawn(host(std::move(ticket), start));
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
      asio::post(state_->reactor, [&] {
        state_->visits.Cancel();
        if (last) last();
        state_->reactor.stop();
      });
    }
    state_->thread.join();
  });
}

Loop& Loop::Current() { return *current; }

void Loop::Wake(WaitList& list) {
  list.MoveTo(state_->ready);
  if (std::exchange(state_->turnPosted, true)) return;
  asio::post(state_->reactor, [state = state_.get()] {
    state->turnPosted = false;
    state->ready.ResumeAll();
  });
}

asio::io_context& Loop::Reactor() { return state_->reactor; }

Task<> Sleep(Duration span) {
  Loop::State& loop = *current->state_;
  const auto sleeper =
      loop.sleepers.emplace(std::piecewise_construct, std::tuple(now() + span), std::tuple());
  const Defer forget([&] { loop.sleepers.erase(sleeper); });
  loop.setAlarm(sleeper->first);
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
