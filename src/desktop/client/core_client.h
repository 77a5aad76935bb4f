#pragma once

#include <memory>
#include <optional>

#include "desktop/client/account_records.h"
#include "desktop/client/connection_records.h"
#include "desktop/client/service_records.h"
#include "desktop/client/settings_records.h"
#include "desktop/client/shop_records.h"
#include "desktop/client/support_records.h"
#include "desktop/client/task.h"
#include "desktop/client/wallet_records.h"

namespace fenwa::desktop {

class Transport;

// Which answer to a read of the panel is wanted: a new one, or the last one that the core kept.
enum class Copy { live, cached };

// The desktop application's only way to the core. Each call is sent at once, never blocks, checks none of its
// arguments and is not retried. It ends with its answer, a CoreError, or Dropped. A key that an answer lacks
// leaves its field at the record's default. Main thread only.
class CoreClient {
 public:
  // The root service's socket, then the per-user core's when its folder is the user's own.
  static QStringList socketPathsOf(const QString& tenantId);

  explicit CoreClient(QStringList socketPaths);
  ~CoreClient();

  const QStringList& socketPaths() const;

  // Ends every pending call with Dropped.
  void dropAnswers();
  // No call is waiting for its answer.
  bool isIdle() const;

  // The service.
  Task<Hello> hello();
  Task<Info> info();
  Task<QByteArray> logo();  // Empty when there is none to be had; never fails.
  Task<KeepConnectedState> keepConnected();
  Task<KeepConnectedState> setKeepConnected(bool enabled);
  Task<LogList> logs();
  Task<> setVerbose(bool on);
  Task<> clearLogs();
  Task<QString> exportLogs();
  Task<UpdateInfo> update(bool refresh);
  Task<UpdateInfo> updateDownload(bool again);
  Task<> updateInstall();
  void quit();  // The one call that blocks, for three seconds at most. It never fails.

  // The connection.
  Task<CoreStatus> status();
  Task<Traffic> traffic();
  Task<Conflicts> conflicts();
  Task<CoreStatus> connect(const QString& node, const QString& mode, bool tun);
  Task<CoreStatus> disconnect();
  Task<QList<ConnItem>> connections();
  Task<> closeConnection(const QString& id);  // The empty id closes them all.

  // Nodes.
  Task<NodeList> nodes();
  Task<NodeList> updateNodes();
  Task<NodeList> setPrefs(const QString& node, const QString& mode, std::optional<bool> tun = {});
  Task<SelectResult> selectNode(const QString& tag);
  Task<> testLatency();

  // Advanced settings.
  Task<AdvancedState> advanced();
  Task<> setAdvanced(const AdvancedSettings& settings);
  Task<RulesInfo> rules();
  Task<LanCheck> checkLanPort(int port);

  // The account.
  Task<GuestConfig> guestConfig();
  Task<> login(const QString& email, const QString& password);
  Task<> registerAccount(const QString& email, const QString& password, const QString& emailCode,
                         const QString& inviteCode);
  Task<> logout();
  Task<> sendEmailCode(const QString& email);
  Task<> resetPassword(const QString& email, const QString& code, const QString& password);
  Task<> changePassword(const QString& old, const QString& password);
  Task<> resetSubscription();
  Task<Account> account();
  Task<std::optional<Account>> cachedAccount();

  // The store.
  Task<std::optional<QList<StorePlan>>> plans(Copy copy = Copy::live);
  Task<std::optional<QList<PayMethod>>> payMethods(Copy copy = Copy::live);
  Task<std::optional<QList<Order>>> orders(Copy copy = Copy::live);
  Task<Coupon> checkCoupon(const QString& code, qint64 planId);
  Task<OrderResult> placeOrder(qint64 planId, const QString& period, const QString& coupon = {});
  Task<Order> order(const QString& tradeNo);
  Task<OrderStatus> orderStatus(const QString& tradeNo);
  Task<CheckoutResult> checkout(const QString& tradeNo, qint64 method);
  Task<> cancelOrder(const QString& tradeNo);

  // The wallet.
  Task<OrderResult> deposit(qint64 cents);
  Task<GiftPreview> giftCheck(const QString& code);
  Task<GiftResult> giftRedeem(const QString& code);
  Task<std::optional<InviteInfo>> invite(Copy copy = Copy::live);
  Task<> createInviteCode();
  Task<> transfer(qint64 cents);
  Task<> withdraw(const QString& method, const QString& account);
  Task<std::optional<QList<DayTraffic>>> trafficLog(Copy copy = Copy::live);

  // Support.
  Task<std::optional<QList<Notice>>> notices(Copy copy = Copy::live);
  Task<std::optional<QList<Ticket>>> tickets(Copy copy = Copy::live);
  Task<Ticket> ticket(qint64 id);
  Task<> createTicket(const QString& subject, int level, const QString& message);
  Task<> replyTicket(qint64 id, const QString& message);
  Task<> closeTicket(qint64 id);
  Task<SupportOpenAnswer> supportOpen();

 private:
  std::unique_ptr<Transport> transport_;
};

}  // namespace fenwa::desktop
