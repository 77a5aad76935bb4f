#include "core/app/nodes/node_updates.h"

#include "core/app/log_failure.h"
#include "core/panel/api.h"
#include "core/subrepo/repo.h"
#include "protocol/error_kinds.h"

namespace fenwa::app {

NodeUpdates::NodeUpdates(subrepo::Repo& repo, panel::API& api, Session& session, const NodeControl& nodes,
                         corelog::Log& log, Clock& clock, std::function<void()> changed)
    : repo_(repo),
      api_(api),
      session_(session),
      nodes_(nodes),
      log_(log),
      clock_(clock),
      changed_(std::move(changed)) {}

Result<bool> NodeUpdates::Update(const Context& ctx) {
  begin();
  return update(ctx, true);
}

void NodeUpdates::StartIfDue() {
  if (session_.LoggedIn() && repo_.IsDue()) start(false);
}

void NodeUpdates::NoteProxyFailure() {
  const std::lock_guard lock(mutex_);
  const Instant now = clock_.Steady();
  if (!failures_.Note(now) || (checkedAt_ && now - *checkedAt_ < 10min)) return;
  checkedAt_ = now;
  failures_.Clear();
  tasks_.Go([this](const Context& ctx) { checkSubscription(ctx.WithTimeout(30s)); });
}

NodeUpdates::View NodeUpdates::Get() const {
  const std::lock_guard lock(mutex_);
  return {running_ > 0, lastError_};
}

void NodeUpdates::start(bool forced) {
  begin();
  if (!tasks_.Go([this, forced](const Context& ctx) { std::ignore = update(ctx.WithTimeout(90s), forced); }))
    end({});
}

void NodeUpdates::begin() {
  const std::lock_guard lock(mutex_);
  ++running_;
  lastError_.clear();
}

void NodeUpdates::end(std::string error) {
  const std::lock_guard lock(mutex_);
  --running_;
  lastError_ = std::move(error);
}

Result<bool> NodeUpdates::update(const Context& ctx, bool forced) {
  const std::string before = repo_.Fingerprint();
  const auto stored = session_.Relay([&] { return repo_.Update(ctx, forced); });
  if (!stored) {
    const Error& error = stored.error();
    if (!ctx.Cancelled()) LogFailure(log_, "节点更新失败", error);
    const bool userMustAct = error.Kind == protocol::kKindAccount || error.Kind == protocol::kKindAuth;
    const std::string message =
        userMustAct || repo_.State().Nodes.empty() ? error.Message : "节点更新失败，已保留原节点，请重试";
    end(message);
    return Fail(message);
  }
  end({});
  if (!*stored || !session_.LoggedIn() || repo_.Fingerprint() == before) return false;
  changed_();
  return true;
}

void NodeUpdates::checkSubscription(const Context& ctx) {
  if (!nodes_.Running() || !session_.LoggedIn() || Running()) return;
  const auto subscription = session_.Relay([&] { return api_.Subscribe(ctx); });
  if (subscription && repo_.SubscriptionChanged(subscription->subscribe_url) && !Running()) StartForced();
}

}  // namespace fenwa::app
