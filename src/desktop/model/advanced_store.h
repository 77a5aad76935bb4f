#pragma once

#include <functional>
#include <list>
#include <memory>
#include <optional>

#include <QProperty>

#include "desktop/model/connection.h"

namespace fenwa::desktop {

// The advanced settings, which the core only takes whole. A change is saved as an edit: it shows at once,
// reaches the core in its turn on top of what the core has confirmed, and is taken back when it is refused.
// So no save can carry a refused change or undo an accepted one.
class AdvancedStore {
 public:
  // Applied more than once, and perhaps after its page has gone: it captures values only.
  using Edit = std::function<void(AdvancedSettings&)>;

  AdvancedStore(CoreClient& core, Session& session, Connection& connection)
      : core_(core), session_(session), connection_(connection) {}

  // With the edits that are still on their way. None until the first load.
  const std::optional<AdvancedState>& state() const { return shown_.value(); }
  const std::optional<RulesInfo>& rules() const { return rules_.value(); }
  // The message of the last load, when it failed; emptied when the next one starts.
  const QString& loadError() const { return loadError_.value(); }

  // Reports its own failure.
  Task<> load(bool withRules = false);
  // Then reconnects, so that the core applies the change. Only a refused save is passed on as a failure.
  Task<> save(Edit edit);

  void clear();

  // The word for a rule's target.
  static QString targetText(const QString& target);

 private:
  Task<> loadSettings();
  Task<> sendAfter(std::shared_ptr<Task<>> previous);
  void publish();

  CoreClient& core_;
  Session& session_;
  Connection& connection_;
  std::optional<AdvancedState> confirmed_;
  std::list<Edit> pending_;
  std::shared_ptr<Task<>> lastSend_;
  quint64 saves_ = 0;
  bool loading_ = false;
  QProperty<std::optional<AdvancedState>> shown_;
  QProperty<std::optional<RulesInfo>> rules_;
  QProperty<QString> loadError_;
};

}  // namespace fenwa::desktop
