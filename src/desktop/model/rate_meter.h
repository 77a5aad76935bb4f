#pragma once

#include <optional>

#include <QProperty>

#include "desktop/client/connection_records.h"
#include "desktop/model/scheduler.h"

namespace fenwa::desktop {

// Turns the engine's byte counters into bytes per second. A rate is never negative.
class RateMeter {
 public:
  double down() const { return down_; }
  double up() const { return up_; }

  void sample(const Traffic& counters, Scheduler::Time at);
  void clear();

 private:
  QProperty<double> down_{0};
  QProperty<double> up_{0};
  std::optional<Traffic> last_;
  Scheduler::Time lastAt_;
};

}  // namespace fenwa::desktop
