#pragma once

#include "desktop/design/view.h"
#include "desktop/pages/store/payment.h"

namespace fenwa::desktop {

// One unpaid order and the means to pay it.
class CashierPage : public QWidget {
 public:
  CashierPage(AppModel& model, const to::Cashier& terms);

 private:
  View header(const Order& order);
  View methodChoice();
  View methodsFailure();
  View facts(const Order& order);
  View buttons(const Order& order);

  QString methodName() const;
  QString note(const Order& order) const;
  QString payTitle(const Order& order) const;

  AppModel& model_;
  Payment payment_;
};

}  // namespace fenwa::desktop
