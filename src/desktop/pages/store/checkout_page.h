#pragma once

#include "desktop/design/view.h"
#include "desktop/pages/store/quote.h"
#include "desktop/pages/store/stack_place.h"

namespace fenwa::desktop {

// Chooses a period, a payment method and a coupon for one plan, and places the order, one at a time.
class CheckoutPage : public QWidget {
 public:
  CheckoutPage(AppModel& model, StorePlan plan);

 private:
  View planCard();
  View payCard();
  View periodTile(const PlanPeriod& period);
  View methodChoice();
  View couponEntry();
  View total();

  std::optional<QList<PayMethod>> methods() const;
  qint64 method() const;
  Quote quote() const;

  void applyCoupon();
  void submit();
  void place();
  static Task<> placeConfirmed(QPointer<CheckoutPage> page);

  AppModel& model_;
  const StackPlace place_;
  const StorePlan plan_;
  QProperty<std::optional<PlanPeriod>> period_;
  QProperty<qint64> chosenMethod_{-1};
  QProperty<bool> loadingMethods_{false};
  QProperty<QString> couponCode_;
  QProperty<std::optional<Coupon>> coupon_;
  QProperty<QString> couponError_;
  QProperty<bool> checkingCoupon_{false};
  QProperty<QString> error_;
  QProperty<bool> busy_{false};
};

}  // namespace fenwa::desktop
