#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "base/clock.h"
#include "base/context.h"

namespace fenwa {

// A group of background tasks, one thread each, that cannot outlive it: destroying the group cancels the
// context its tasks were given and joins them. Declare it as its owner's last member.
class Tasks {
 public:
  using Task = std::move_only_function<void(const Context&)>;

  // The tasks' context also ends when `parent` does.
  explicit Tasks(Context parent = {}) : source_(std::move(parent)) {}
  ~Tasks() { Stop(); }

  // Starts a task; false, with the task dropped, after Stop or when the system has no thread to give.
  bool Go(Task task);
  // Runs `tick` each time `period` has passed since its last run ended; first after one period.
  void Every(Clock& clock, Duration period, Task tick);

  // Blocks until no task runs. Neither this nor Stop may be called from one of the group's tasks.
  void Wait();
  // Cancels the tasks and waits for them. The group starts nothing afterwards.
  void Stop();

 private:
  CancelSource source_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::list<std::thread> running_;
  std::thread finished_;  // the task that ended last; each task joins the one that ended before it
  bool stopped_ = false;
};

}  // namespace fenwa
