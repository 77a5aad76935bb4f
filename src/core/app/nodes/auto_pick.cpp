#include "core/app/nodes/auto_pick.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/defer.h"
#include "base/text.h"
#include "core/config/tags.h"

namespace fenwa::app {
namespace {

constexpr char kFile[] = "autopick";

}  // namespace

AutoPick::AutoPick(store::Store& store, const Session& session, ProfileSource profile, NodeControl& nodes,
                   corelog::Log& log, Clock& clock)
    : store_(store),
      session_(session),
      profile_(std::move(profile)),
      nodes_(nodes),
      log_(log),
      clock_(clock),
      view_{.Pick = std::string(Trim(store.Read(kFile).value_or("")))},
      networkSettled_(clock, 3s, [this](const Context& ctx) { afterNetworkChange(ctx); }) {}

void AutoPick::Start() {
  tasks_.Every(clock_, 1min, [this](const Context& ctx) { check(ctx); });
}

AutoPick::View AutoPick::Get() const {
  const std::lock_guard lock(mutex_);
  return view_;
}

bool AutoPick::Repick(const Context& ctx, const std::string& reason) {
  if (!session_.LoggedIn()) return false;
  {
    const std::lock_guard lock(mutex_);
    if (std::exchange(view_.Testing, true)) return false;
  }
  const Defer done([this] {
    const std::lock_guard lock(mutex_);
    view_.Testing = false;
  });

  const auto winner = race(ctx, Get().Pick);
  if (winner) {
    adopt(*winner, reason);
  } else {
    backOff(reason);
  }
  return winner.has_value();
}

void AutoPick::AfterStart() {
  std::unique_lock lock(mutex_);
  const bool picked = pickedAt_.has_value();
  // Under the lock, or a re-pick that ends now could be overwritten with the older pick.
  nodes_.Select(config::kAuto, view_.Pick);
  lock.unlock();
  if (!picked) tasks_.Go([this](const Context& ctx) { Repick(ctx, "连接"); });
}

void AutoPick::NoteProxyFailure() {
  if (!inUse()) return;
  const std::lock_guard lock(mutex_);
  const Instant now = clock_.Steady();
  if (!failures_.Note(now) || view_.Testing || (retryAt_ && now <= *retryAt_)) return;
  failures_.Clear();
  retryAt_ = now + 30s;
  tasks_.Go([this, pick = view_.Pick](const Context& ctx) {
    if (pick.empty() || !nodes_.Probe(ctx, pick)) Repick(ctx, "节点「" + pick + "」连不上");
  });
}

std::optional<RaceWinner> AutoPick::race(const Context& ctx, const std::string& current) {
  const auto profile = profile_();
  if (!profile) return std::nullopt;
  std::vector<sub::Node> candidates = RealNodes(**profile);
  if (candidates.empty()) candidates = (*profile)->Nodes;
  const UrlTest test = nodes_.OpenTests(candidates, **profile, "cache-auto.db");
  if (!test) return std::nullopt;
  return RaceNodes(ctx, clock_, candidates, current, test);
}

void AutoPick::adopt(const RaceWinner& winner, const std::string& reason) {
  const int64_t traffic = nodes_.TrafficTotal();
  std::unique_lock lock(mutex_);
  const bool changed = std::exchange(view_.Pick, winner.Tag) != winner.Tag;
  const bool recovered = std::exchange(backoff_, 0s) > 0s;
  retryAt_.reset();
  failures_.Clear();
  pickedAt_ = clock_.Steady();
  trafficThen_ = traffic;
  lock.unlock();

  nodes_.Select(config::kAuto, winner.Tag);
  if (changed) {
    std::ignore = store_.Write(kFile, winner.Tag);
    log_.AppInfo(fmt::format("自动选择：{}（{} ms，{}）", winner.Tag, winner.Millis, reason));
  } else if (recovered) {
    log_.AppInfo("自动选择：节点恢复响应，继续用 " + winner.Tag);
  }
}

void AutoPick::backOff(const std::string& reason) {
  std::unique_lock lock(mutex_);
  backoff_ = std::clamp<Duration>(2 * backoff_, 30s, 5min);
  retryAt_ = clock_.Steady() + backoff_;
  lock.unlock();
  log_.AppInfo("自动选择：没有节点响应（" + reason + "），先保持当前节点");
}

void AutoPick::check(const Context& ctx) {
  if (!inUse()) return;
  const int64_t traffic = nodes_.TrafficTotal();
  std::unique_lock lock(mutex_);
  const Instant now = clock_.Steady();
  const bool retry = backoff_ > 0s && retryAt_ && now > *retryAt_;
  const bool stale = pickedAt_ && now - *pickedAt_ >= 30min && traffic != trafficThen_;
  lock.unlock();
  if (retry || stale) Repick(ctx, retry ? "重试" : "定时");
}

void AutoPick::afterNetworkChange(const Context& ctx) {
  std::unique_lock lock(mutex_);
  const bool fresh = pickedAt_ && clock_.Steady() - *pickedAt_ < 1min;
  lock.unlock();
  if (!fresh && inUse()) Repick(ctx, "网络变化");
}

bool AutoPick::inUse() const { return nodes_.Current(config::kProxy) == config::kAuto; }

}  // namespace fenwa::app
