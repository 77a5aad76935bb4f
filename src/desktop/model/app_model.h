#pragma once

#include <QObject>

#include "desktop/model/account_store.h"
#include "desktop/model/advanced_store.h"
#include "desktop/model/connection.h"
#include "desktop/model/core_wait.h"
#include "desktop/model/links.h"
#include "desktop/model/memo.h"
#include "desktop/model/navigation.h"
#include "desktop/model/request.h"
#include "desktop/model/status_poll.h"
#include "desktop/model/tenant_profile.h"
#include "desktop/model/terminal_proxy.h"
#include "desktop/model/update_check.h"

namespace fenwa::desktop {

// The desktop application's state and the operations on it. It only puts the concerns together: each is a
// class of its own. Everything read here is observable, so a binding that reads it stays current. It knows no
// widget and lives on the main thread.
class AppModel : public QObject {
  Q_OBJECT

 public:
  explicit AppModel(Environment environment);
  ~AppModel() override;

  // Waits for the core, then shows the sign-in view or the main view.
  void start();

  const Environment& environment() const { return environment_; }
  Scheduler& scheduler() const { return environment_.scheduler; }
  CoreClient& core() { return core_; }
  Settings& settings() { return settings_; }
  Session& session() { return session_; }
  Memo& memo() { return memo_; }
  Navigation& navigation() { return navigation_; }
  Dialogs& dialogs() { return dialogs_; }
  TenantProfile& tenant() { return tenant_; }
  Connection& connection() { return connection_; }
  AdvancedStore& advanced() { return advanced_; }
  TerminalProxy& terminalProxy() { return terminalProxy_; }
  Background& background() { return *background_; }

  // The tenant.
  QString appName() const { return tenant_.appName(); }
  const Hello& hello() const { return tenant_.hello(); }
  const Info& info() const { return tenant_.info(); }
  const QImage& logo() const { return tenant_.logo(); }

  // Signing in and out.
  Phase phase() const { return session_.phase(); }
  QString authNotice() const { return session_.authNotice(); }
  Task<> showMain();
  void showAuth() { session_.showAuth(); }
  Task<> logout() { return session_.logout(); }

  // The account.
  const std::optional<Account>& account() const { return account_.account(); }
  const QString& accountError() const { return account_.error(); }
  QString accountState() const { return account().value_or(Account()).state; }
  void loadAccount() { account_.load(); }
  Task<> reloadAccount() { return account_.reload(); }
  void refreshAccountIfStale();

  // The connection.
  const CoreStatus& status() const { return state_.status.value(); }
  bool connected() const { return state_.connected(); }
  bool busy() const { return state_.busy; }
  QString mode() const { return state_.mode(); }
  bool tunMode() const { return state_.tunMode(); }
  double downRate() const { return poll_.rates().down(); }
  double upRate() const { return poll_.rates().up(); }
  Task<> toggleConnect() { return connection_.toggle(); }
  Task<> applyChoice(const QString& node, const QString& mode) { return connection_.applyChoice(node, mode); }
  Task<> setTunMode(bool on) { return connection_.setTunMode(on); }

  // Nodes.
  const NodeList& nodes() const { return state_.nodes.value(); }
  bool nodesLoaded() const { return state_.nodesLoaded; }
  QString chosenNode() const { return state_.chosenNode(); }
  std::optional<NodeMeta> autoPick() const { return state_.autoPick(); }
  std::optional<NodeMeta> autoShown() const { return state_.autoShown(); }
  std::optional<NodeMeta> nodeMeta(const QString& tag) const { return nodes().find(tag); }
  // Downloads the subscription again and says how that went.
  Task<> updateNodes();
  // The same without a word; a failure is passed on.
  Task<> syncNodes();
  // Reads the nodes and the status from the core now. Never fails.
  Task<> reloadNodes() { return poll_.readAll(); }
  Task<> testLatency() { return latency_.test(); }

  // Pages.
  Page page() const { return navigation_.page(); }
  void navigate(Page page);
  void push(SubPage page) { navigation_.push(std::move(page)); }
  void replace(SubPage page) { navigation_.replace(std::move(page)); }
  void back() { navigation_.back(); }
  // The chat when the tenant has one, else the tickets.
  void openSupport();

  // Dialogs, toasts and links.
  template <class Widget, class... Arguments>
  void showDialog(int width, Arguments... arguments) {
    dialogs_.show(to::Custom{[this, arguments...] { return new Widget(*this, arguments...); }}, width);
  }
  void confirm(to::Confirm question, int width = Dialogs::kStandardWidth) {
    dialogs_.show(std::move(question), width);
  }
  void offerUpdate(const UpdateInfo& update) { updates_.offer(update); }
  QString toast() const { return toasts_.text(); }
  void show(const Text& toast) { toasts_.show(toast); }
  void open(const QString& address) { links_.open(address); }
  Task<QString> errorReport() { return diagnostics_.errorReport(appName()); }

  // Work on behalf of a widget.
  template <class T>
  Request<T> request(QObject* owner, Task<T> call) {
    return {session_, owner, std::move(call)};
  }
  // Runs `job` every `period` while `owner` lives, except while the window is closed.
  void poll(QObject* owner, Scheduler::Interval period, Scheduler::Job job);

  bool windowVisible() const { return windowVisible_; }
  void setWindowVisible(bool visible);

 signals:
  // The core has answered, and the phase is `auth` or `main`.
  void started();
  void supportChatRequested(const QString& address);

 private:
  Task<> enter(Hello hello);
  void refreshUsageWhileWatched();
  void clearAccountState();

  Environment environment_;
  CoreClient core_;
  std::unique_ptr<Background> background_;
  Settings settings_;
  Toasts toasts_;
  Session session_;
  Navigation navigation_;
  Dialogs dialogs_;
  Memo memo_;
  TenantProfile tenant_;
  AccountStore account_;
  ConnectionState state_;
  Connection connection_;
  LatencyWatch latency_;
  StatusPoll poll_;
  AdvancedStore advanced_;
  Links links_;
  Diagnostics diagnostics_;
  TerminalProxy terminalProxy_;
  CoreWait coreWait_;
  UpdateCheck updates_;
  QProperty<bool> windowVisible_{true};
};

}  // namespace fenwa::desktop
