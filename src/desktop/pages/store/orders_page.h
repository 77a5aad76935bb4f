#pragma once

#include <QSet>

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"
#include "desktop/pages/store/order_watch.h"

namespace fenwa::desktop {

// The user's orders under four tabs. While one of them may change the list is read again by itself, and a
// plan that turns out paid refreshes the account and the nodes.
class OrdersPage : public QWidget {
 public:
  explicit OrdersPage(AppModel& model);

 private:
  View tabs();
  View list(const std::optional<QList<Order>>& orders);
  View OrderCard(const Order& order);
  Menu menuOf(const Order& order);

  std::optional<QList<Order>> shown() const;
  bool isWaiting() const;

  void load();
  void takeRemembered();
  void cancel(const QString& tradeNo);

  AppModel& model_;
  QProperty<std::optional<QList<Order>>> orders_;
  QProperty<QString> error_;
  QProperty<QString> tab_{"all"};
  QSet<QString> cancelling_;
  bool loaded_ = false;  // What changes before that is only an old copy catching up.
  OrderWatch watch_;
};

}  // namespace fenwa::desktop
