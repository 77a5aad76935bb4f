#pragma once

#include <QProperty>

#include "desktop/model/scheduler.h"

namespace fenwa::desktop {

// Asks about an order that may change, every ten seconds for half an hour, and never while an answer is
// awaited.
class OrderWatch {
 public:
  // `ask` keeps the flag that it is given true until its answer has come.
  OrderWatch(Scheduler& scheduler, std::function<void(QProperty<bool>&)> ask)
      : timer_(scheduler), ask_(std::move(ask)) {}

  // The half hour begins anew.
  void start() {
    left_ = kRounds;
    timer_.repeat(std::chrono::seconds(10), [this] { tick(); });
  }
  void stop() {
    left_ = 0;
    timer_.stop();
  }
  bool isActive() const { return left_ > 0; }

 private:
  static constexpr int kRounds = 180;

  void tick() {
    if (asking_) return;
    left_ = left_ - 1;
    ask_(asking_);
    if (!isActive()) stop();
  }

  Timer timer_;
  std::function<void(QProperty<bool>&)> ask_;
  QProperty<int> left_{0};
  QProperty<bool> asking_{false};
};

}  // namespace fenwa::desktop
