#include "core/app/nodes/failover.h"

#include <algorithm>

#include "core/config/tags.h"

namespace fenwa::app {
namespace {

using corelog::Level;

constexpr size_t kMaxBackups = 3;
constexpr int kFailsToLeave = 3;
constexpr int kRecoveriesToReturn = 5;

}  // namespace

void Failover::Start() {
  tasks_.Every(clock_, 30s, [this](const Context& ctx) { check(ctx); });
}

void Failover::SetBackups(const std::vector<std::string>& tags, bool failback) {
  preferences_.Change([&](Prefs& prefs) {
    prefs.NoFailback = !failback;
    prefs.Backups.clear();
    for (const std::string& tag : tags) {
      const bool repeated = tag == prefs.Selected || std::ranges::count(prefs.Backups, tag) > 0;
      if (!tag.empty() && !repeated && prefs.Backups.size() < kMaxBackups) prefs.Backups.push_back(tag);
    }
  });
  const std::lock_guard lock(mutex_);
  // Else the traffic would stay on a stand-in that is no longer shown or checked.
  if (!state_.Active.empty() && !nodes_.Select(config::kProxy, preferences_.Get().Selected)) {
    nodes_.Select(config::kProxy, config::kAuto);
  }
  resetLocked();
}

bool Failover::Overrule(const std::function<bool()>& select) {
  const std::lock_guard lock(mutex_);
  if (!select()) return false;
  resetLocked();
  return true;
}

void Failover::Reset() {
  const std::lock_guard lock(mutex_);
  resetLocked();
}

std::string Failover::Active() const {
  const std::lock_guard lock(mutex_);
  return state_.Active;
}

void Failover::check(const Context& ctx) {
  if (!nodes_.Running()) return;
  std::unique_lock lock(mutex_);
  const Prefs prefs = preferences_.Get();
  if (prefs.Selected.empty() || prefs.Backups.empty()) return resetLocked();
  State state = state_;
  lock.unlock();

  const std::optional<Switch> change = decide(ctx, prefs, state);

  lock.lock();
  if (state.Resets != state_.Resets || ctx.Done()) return;
  state_ = state;
  if (!change || !nodes_.Select(config::kProxy, change->Tag)) return;
  state_ = {.Resets = state.Resets, .Active = change->Tag == prefs.Selected ? "" : change->Tag};
  log_.AppAt(change->Level, change->Message);
}

std::optional<Failover::Switch> Failover::decide(const Context& ctx, const Prefs& prefs, State& state) {
  const std::string& inUse = state.Active.empty() ? prefs.Selected : state.Active;
  if (inUse != prefs.Selected && !prefs.NoFailback) {
    state.Recoveries = nodes_.Probe(ctx, prefs.Selected) ? state.Recoveries + 1 : 0;
    if (state.Recoveries >= kRecoveriesToReturn) {
      return Switch{prefs.Selected, Level::Info, "主用节点「" + prefs.Selected + "」恢复了，已切回"};
    }
  }
  if (inUse == config::kAuto) {
    for (const std::string& backup : prefs.Backups) {
      if (nodes_.Probe(ctx, backup))
        return Switch{backup, Level::Info, "备用节点「" + backup + "」可以用了，已从自动选择切过去"};
    }
    return std::nullopt;
  }
  state.Fails = nodes_.Probe(ctx, inUse) ? 0 : state.Fails + 1;
  if (state.Fails < kFailsToLeave) return std::nullopt;
  return leave(ctx, prefs, inUse);
}

Failover::Switch Failover::leave(const Context& ctx, const Prefs& prefs, const std::string& failed) {
  std::vector<std::string> ring{prefs.Selected};
  ring.insert(ring.end(), prefs.Backups.begin(), prefs.Backups.end());
  std::ranges::rotate(ring, std::ranges::find(ring, failed));
  for (const std::string& next : ring) {
    if (next == failed || (next == prefs.Selected && prefs.NoFailback)) continue;
    if (nodes_.Probe(ctx, next))
      return {next, Level::Warn, "节点「" + failed + "」连不上，已切到「" + next + "」"};
  }
  return {config::kAuto, Level::Warn, "主用和备用节点都连不上，已改用自动选择"};
}

}  // namespace fenwa::app
