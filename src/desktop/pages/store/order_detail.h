#pragma once

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"
#include "desktop/pages/store/order_watch.h"

namespace fenwa::desktop {

// One order in full, read again by itself while it may change.
class OrderDetailView : public QWidget {
 public:
  // `known` is shown at once; `pay` leads to the cashier.
  OrderDetailView(AppModel& model, QString tradeNo, std::optional<Order> known, Action pay);

 private:
  View content(const Order& order);
  View buttons();

  bool mayChange() const { return order_.value() && order_.value()->mayChange(); }
  void load(QProperty<bool>& asking);
  void cancel();

  AppModel& model_;
  const QString tradeNo_;
  const Action pay_;
  QProperty<std::optional<Order>> order_;
  QProperty<QString> error_;
  QProperty<bool> loading_{false};
  QProperty<bool> cancelling_{false};
  OrderWatch watch_;
};

class OrderDetailDialog : public QWidget {
 public:
  OrderDetailDialog(AppModel& model, const Order& order);
};

class OrderDetailPage : public QWidget {
 public:
  OrderDetailPage(AppModel& model, const QString& tradeNo);
};

}  // namespace fenwa::desktop
