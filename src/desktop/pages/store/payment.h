#pragma once

#include "desktop/pages/store/order_watch.h"
#include "desktop/pages/store/stack_place.h"

namespace fenwa::desktop {

// The paying of one order, from loading it to the page that follows. It pays unasked at most once, and
// finishes once however many answers say "paid". An answer that comes after it has ended still refreshes the
// model.
class Payment : public QObject {
 public:
  Payment(AppModel& model, const to::Cashier& terms);

  const std::optional<Order>& order() const { return order_.value(); }
  const QList<PayMethod>& methods() const { return methods_.value(); }
  QString loadError() const { return loadError_; }
  // The message of the failed method list, while nothing else lets the order be paid.
  QString methodsError() const { return canPay() ? QString() : methodsError_.value(); }
  // The balance covers it all.
  bool isFree() const { return order() && order()->total == 0; }
  bool isPaying() const { return paying_; }
  bool isLaunched() const { return launched_; }  // A payment page has been opened.
  bool isPolling() const { return watch_.isActive(); }
  bool canPay() const { return !paying_ && (isFree() || method > 0); }

  void load();
  void pay();
  void checkNow();
  void askToCancel();
  void loadMethods();

  QProperty<qint64> method;  // Below 1 until one is chosen.

 private:
  void payIfAsked();
  void poll(Request<OrderStatus>& request);
  static Task<> cancel(QPointer<Payment> payment, StackPlace place, QString tradeNo);

  AppModel& model_;
  const StackPlace place_;
  const QString tradeNo_;
  const bool autoPay_;
  QProperty<std::optional<Order>> order_;
  QProperty<QList<PayMethod>> methods_;
  QProperty<QString> loadError_;
  QProperty<QString> methodsError_;
  QProperty<bool> paying_{false};
  QProperty<bool> launched_{false};
  OrderWatch watch_;
};

}  // namespace fenwa::desktop
