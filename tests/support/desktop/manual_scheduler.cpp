/*
 * Keeps two times, the one that now() reports and the awake time by which jobs fall due; Advance()
 * moves both, Skip() only the first.
 */
#include "support/desktop/manual_scheduler.h"

#include "support/desktop/events.h"

namespace fenwa::testing {

void ManualScheduler::after(Interval delay, QObject* owner, Job job) {
  due_.emplace(awake_ + delay, Entry{owner, std::move(job)});
}

void ManualScheduler::Advance(Interval span) {
  const Interval end = awake_ + span;
  const auto moveTo = [this](Interval moment) {
    now_ += moment - awake_;
    awake_ = moment;
  };
  for (Settle(); !due_.empty() && due_.begin()->first <= end; Settle()) {
    // Taken out before it runs, as the job may add entries through after().
    const auto next = due_.extract(due_.begin());
    moveTo(next.key());
    if (next.mapped().owner) next.mapped().job();
  }
  moveTo(end);
}

void ManualScheduler::Skip(Interval span) {
  Settle();
  now_ += span;
}

}  // namespace fenwa::testing
