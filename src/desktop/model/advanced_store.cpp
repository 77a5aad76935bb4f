#include "desktop/model/advanced_store.h"

#include <QScopeGuard>

namespace fenwa::desktop {

Task<> AdvancedStore::load(bool withRules) {
  loadError_ = QString();
  try {
    if (!loading_ && pending_.empty()) co_await loadSettings();
    if (!withRules) co_return;
    const RulesInfo rules = co_await core_.rules();
    rules_ = rules;
  } catch (const CoreError& failure) {
    loadError_ = failure.message;
    session_.report(failure);
  }
}

Task<> AdvancedStore::save(Edit edit) {
  ++saves_;
  pending_.push_back(std::move(edit));
  publish();
  const auto sent = std::make_shared<Task<>>(sendAfter(lastSend_));
  lastSend_ = sent;
  co_await *sent;
  co_await connection_.reconnectIfConnected();
}

void AdvancedStore::clear() {
  confirmed_.reset();
  pending_.clear();
  rules_ = std::nullopt;
  loadError_ = QString();
  publish();
}

QString AdvancedStore::targetText(const QString& target) {
  return target == "direct" ? "直连"_t : target == "block" ? "拒绝访问"_t : "代理"_t;
}

Task<> AdvancedStore::loadSettings() {
  loading_ = true;
  const auto done = qScopeGuard([this] { loading_ = false; });
  const quint64 savesBefore = saves_;
  AdvancedState answer = co_await core_.advanced();
  if (saves_ != savesBefore) co_return;  // The answer may predate that save.
  confirmed_ = std::move(answer);
  publish();
}

// Sends the oldest pending edit, which is this save's own once the one before it has ended.
Task<> AdvancedStore::sendAfter(std::shared_ptr<Task<>> previous) {
  try {
    if (previous && !previous->isReady()) co_await *previous;
  } catch (const CoreError&) {  // That save's caller is told.
  }
  previous.reset();

  const auto settled = qScopeGuard([this] {
    pending_.pop_front();
    publish();
  });
  if (!confirmed_) confirmed_ = co_await core_.advanced();
  AdvancedSettings settings = confirmed_->settings;
  pending_.front()(settings);
  co_await core_.setAdvanced(settings);
  confirmed_->settings = settings;
}

void AdvancedStore::publish() {
  auto shown = confirmed_;
  if (shown) {
    for (const Edit& edit : pending_) edit(shown->settings);
  }
  shown_ = shown;
}

}  // namespace fenwa::desktop
