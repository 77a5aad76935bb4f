#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "base/tasks.h"
#include "platform/peer.h"

namespace fenwa::service {

// Notices desktop applications that end, however they do.
class DesktopWatch {
 public:
  // `gone` is called, from a task, when the last watched process of a user has ended.
  explicit DesktopWatch(std::function<void(uid_t)> gone) : gone_(std::move(gone)) {}

  // Watching a process twice is watching it once.
  Result<> Watch(const platform::Peer& desktop);

 private:
  bool forget(const platform::Peer& desktop);

  const std::function<void(uid_t)> gone_;
  std::mutex mutex_;
  std::map<uid_t, std::set<pid_t>> watched_;
  Tasks tasks_;
};

}  // namespace fenwa::service
