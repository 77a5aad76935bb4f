#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QObject>

namespace fenwa::desktop {

// The clock of the main thread. The model's polls and delays all run on it, so a test can move time by hand.
class Scheduler {
 public:
  using Interval = std::chrono::milliseconds;
  using Time = std::chrono::sys_time<Interval>;
  using Job = std::function<void()>;

  virtual ~Scheduler() = default;

  virtual Time now() const = 0;

  // A job never runs after its owner has been destroyed.
  virtual void after(Interval delay, QObject* owner, Job job) = 0;
  void every(Interval period, QObject* owner, Job job);
};

// Real time, on the event loop.
class SystemScheduler : public Scheduler {
 public:
  Time now() const override;
  void after(Interval delay, QObject* owner, Job job) override;
};

// At most one scheduled job: starting another replaces it, and the timer's end cancels it.
class Timer {
 public:
  explicit Timer(Scheduler& scheduler) : scheduler_(scheduler) {}

  void once(Scheduler::Interval delay, Scheduler::Job job) {
    scheduler_.after(delay, renew(), std::move(job));
  }
  void repeat(Scheduler::Interval period, Scheduler::Job job) {
    scheduler_.every(period, renew(), std::move(job));
  }
  void stop() { owner_.reset(); }
  bool isStarted() const { return owner_ != nullptr; }

 private:
  QObject* renew() {
    owner_ = std::make_unique<QObject>();
    return owner_.get();
  }

  Scheduler& scheduler_;
  std::unique_ptr<QObject> owner_;
};

}  // namespace fenwa::desktop
