#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "core/app/system/system_settings.h"

namespace fenwa::app {

// Switches off dead local proxies on one user's behalf, and tells that user of it once.
class ClearedProxy {
 public:
  explicit ClearedProxy(SystemSettings& system) : system_(system) {}

  void ClearDeadLocalProxy() {
    std::string cleared = system_.ClearDeadLocalProxy();
    const std::lock_guard lock(mutex_);
    if (!cleared.empty()) address_ = std::move(cleared);
  }

  // The address that was switched off last; empty when it has been taken already.
  std::string Take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(address_, {});
  }

 private:
  SystemSettings& system_;
  std::mutex mutex_;
  std::string address_;
};

}  // namespace fenwa::app
