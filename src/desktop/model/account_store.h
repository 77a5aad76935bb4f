#pragma once

#include <optional>

#include <QProperty>

#include "desktop/model/scheduler.h"
#include "desktop/model/session.h"

namespace fenwa::desktop {

// The signed-in user's account summary. A failed load keeps the account that is shown.
class AccountStore {
 public:
  AccountStore(CoreClient& core, Session& session, const Scheduler& scheduler)
      : core_(core), session_(session), scheduler_(scheduler) {}

  const std::optional<Account>& account() const { return account_.value(); }
  // Empty unless the last load failed.
  const QString& error() const { return error_.value(); }

  // Starts with the core's copy when there is no account yet. Never fails.
  Task<> load();
  void loadIfOlderThan(Scheduler::Interval age);
  // Asks the panel, and also passes a failure on.
  Task<> reload();

  void clear();

 private:
  CoreClient& core_;
  Session& session_;
  const Scheduler& scheduler_;
  QProperty<std::optional<Account>> account_;
  QProperty<QString> error_;
  Scheduler::Time askedAt_;
};

}  // namespace fenwa::desktop
