/*
 * Builds repetition out of single shots: each run schedules the next before doing its work, and
 * destroying the owner drops the pending shot, which ends the chain.
 */
#include "desktop/model/scheduler.h"

#include <QTimer>

namespace fenwa::desktop {

void Scheduler::every(Interval period, QObject* owner, Job job) {
  after(period, owner, [this, period, owner, job = std::move(job)] {
    every(period, owner, job);  // First, because the job may destroy its owner.
    job();
  });
}

Scheduler::Time SystemScheduler::now() const {
  return std::chrono::floor<Interval>(std::chrono::system_clock::now());
}

void SystemScheduler::after(Interval delay, QObject* owner, Job job) {
  QTimer::singleShot(delay, Qt::PreciseTimer, owner, std::move(job));
}

}  // namespace fenwa::desktop
