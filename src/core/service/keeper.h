#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "base/tasks.h"
#include "core/api/host.h"
#include "core/store/store.h"

namespace fenwa::service {

// Keeps up the connection of each user who asked for that and has not disconnected since: after the desktop
// application has gone, after a failure, and after the computer restarts.
class Keeper final : public api::KeepConnected {
 public:
  // Connects the user unless connected already. It asks `stillWanted` once nothing else can connect or
  // disconnect that user.
  using Connect = std::function<Result<>(uid_t uid, const std::function<bool()>& stillWanted)>;

  // Starts with a round of connecting.
  Keeper(store::Store& machineStore, Clock& clock, Connect connect);

  bool Enabled(uid_t uid) const override;
  Result<> SetEnabled(uid_t uid, bool enabled) override;
  void UserConnected(uid_t uid) override { setConnected(uid, true); }
  void UserDisconnected(uid_t uid) override { setConnected(uid, false); }

 private:
  struct Retry {
    Duration Pause{};
    Instant Due{};
  };

  void setConnected(uid_t uid, bool connected);
  Result<> saveLocked();
  std::set<uid_t> wanted() const;
  void run(const Context& ctx);

  store::Store& store_;
  Clock& clock_;
  const Connect connect_;

  mutable std::mutex mutex_;
  std::set<uid_t> enabled_;
  std::set<uid_t> connected_;

  std::map<uid_t, Retry> retries_;  // the task's own
  Tasks tasks_;
};

}  // namespace fenwa::service
