#pragma once

#include <map>

#include <QPointer>

#include "desktop/model/scheduler.h"

namespace fenwa::testing {

// The desktop's clock, moving only when told to. It starts at the real time.
class ManualScheduler final : public desktop::Scheduler {
 public:
  Time now() const override { return now_; }
  void after(Interval delay, QObject* owner, Job job) override;

  // Runs each job that falls due at its own time, settling before and after it.
  void Advance(Interval span);
  // Moves the time as a sleeping computer does: no job runs, and each is put off by as much.
  void Skip(Interval span);

 private:
  struct Entry {
    QPointer<QObject> owner;
    Job job;
  };

  Time now_ = desktop::SystemScheduler().now();
  Interval awake_{};
  std::multimap<Interval, Entry> due_;
};

}  // namespace fenwa::testing
