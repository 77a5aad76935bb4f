#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/tasks.h"
#include "core/app/connection/activity.h"
#include "core/app/connection/connection.h"
#include "core/app/connection/engine_nodes.h"
#include "core/app/connection/router_mode.h"
#include "core/app/engine_alarms.h"
#include "core/app/machine.h"
#include "core/app/nodes/latency.h"
#include "core/app/nodes/node_updates.h"
#include "core/app/nodes/nodes.h"
#include "core/app/relays/accounts.h"
#include "core/app/relays/client_info.h"
#include "core/app/relays/helpdesk.h"
#include "core/app/relays/shop.h"
#include "core/app/relays/support_chat.h"
#include "core/app/relays/updater.h"
#include "core/app/relays/wallet.h"
#include "core/app/session.h"
#include "core/app/settings/rule_editor.h"
#include "core/app/system/cleared_proxy.h"
#include "core/app/system/conflicts.h"
#include "core/panel/api.h"
#include "core/panel/remote.h"
#include "core/subrepo/repo.h"

namespace fenwa::app {

// One user's application object. It only composes: each concern owns its state and its lock, and is safe to
// use from any thread. Destroying it ends the background work, but does not disconnect.
class App {
 public:
  // `user` is the one it belongs to in the root service, where the computer has others.
  App(Machine& machine, store::Store& store, engine::Engine& engine, corelog::Log& log,
      std::optional<uid_t> user = std::nullopt);
  ~App();

  // Starts the background work and returns at once. Called once.
  void Start();

  Session& session() { return session_; }
  Preferences& preferences() { return preferences_; }
  AdvancedSettings& advanced() { return advanced_; }
  RuleEditor& rules() { return rules_; }
  Failover& failover() { return failover_; }
  Connection& connection() { return connection_; }
  RouterMode& router() { return router_; }
  Latency& latency() { return latency_; }
  NodeUpdates& updates() { return updates_; }
  ClearedProxy& clearedProxy() { return clearedProxy_; }
  Accounts& accounts() { return accounts_; }
  Shop& shop() { return shop_; }
  Wallet& wallet() { return wallet_; }
  Helpdesk& helpdesk() { return helpdesk_; }
  SupportChat& supportChat() { return supportChat_; }
  Updater& updater() { return updater_; }

  // The views that draw on several concerns.
  app::Info Info();
  app::Nodes Nodes();
  std::vector<ConnItem> Connections() const;
  Conflicts FindConflicts() const;
  // The network section of the diagnostics export, masked like the log and ended by an empty line.
  std::string NetworkReport(std::string_view note) const;

 private:
  ProfileSource profileSource();
  NodeRefresh nodeRefresh();
  // The panel's and the subscription's.
  std::vector<std::string> ownHosts() const;
  void afterNodesChanged();

  Machine& machine_;
  engine::Engine& engine_;
  corelog::Log& log_;

  // Each depends only on those before it, and so ends before they do.
  Session session_;
  panel::Domains domains_;
  panel::API api_;
  panel::Remote remote_;
  subrepo::Repo repo_;
  Preferences preferences_;
  AdvancedSettings advanced_;
  RuleEditor rules_;
  EngineNodes nodes_;
  AutoPick autoPick_;
  Failover failover_;
  Connection connection_;
  RouterMode router_;
  Latency latency_;
  NodeUpdates updates_;
  ClearedProxy clearedProxy_;
  Accounts accounts_;
  Shop shop_;
  Wallet wallet_;
  Helpdesk helpdesk_;
  SupportChat supportChat_;
  Updater updater_;
  EngineAlarms alarms_;
  std::vector<netx::Registration> hooks_;
  Tasks tasks_;
};

}  // namespace fenwa::app
