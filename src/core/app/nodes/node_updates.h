#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/tasks.h"
#include "core/app/nodes/node_control.h"
#include "core/app/nodes/recent_failures.h"
#include "core/app/session.h"
#include "core/corelog/log.h"

namespace fenwa::panel {
class API;
}
namespace fenwa::subrepo {
class Repo;
}

namespace fenwa::app {

// Keeps the stored subscription fresh, and remembers for the user why the last update failed. An update that
// a sign-out overtook has no effect.
class NodeUpdates {
 public:
  struct View {
    bool Updating = false;
    std::string LastError;
  };

  // `changed` runs after every update that stored a different profile.
  NodeUpdates(subrepo::Repo& repo, panel::API& api, Session& session, const NodeControl& nodes,
              corelog::Log& log, Clock& clock, std::function<void()> changed);

  // A forced update. Answers whether the profile changed.
  Result<bool> Update(const Context& ctx);
  // The same in the background; it counts as running from the moment of the call.
  void StartForced() { start(true); }
  // An update in the background when one is due, unless another runs or has just been tried.
  void StartIfDue();
  // Many failures in a row may mean that the subscription was reset elsewhere: asks the panel, at most once
  // in ten minutes. Returns at once.
  void NoteProxyFailure();

  View Get() const;
  bool Running() const { return Get().Updating; }

 private:
  void start(bool forced);
  void begin();
  void end(std::string error);
  // Between begin and end, of which it does the second.
  Result<bool> update(const Context& ctx, bool forced);
  void checkSubscription(const Context& ctx);

  subrepo::Repo& repo_;
  panel::API& api_;
  Session& session_;
  const NodeControl& nodes_;
  corelog::Log& log_;
  Clock& clock_;
  const std::function<void()> changed_;

  mutable std::mutex mutex_;
  int running_ = 0;
  std::string lastError_;
  RecentFailures failures_{5, 1min};
  std::optional<Instant> checkedAt_;
  Tasks tasks_;
};

}  // namespace fenwa::app
