#pragma once

#include <algorithm>
#include <optional>

#include "base/saturate.h"
#include "desktop/client/shop_records.h"

namespace fenwa::desktop {

// What an order is expected to cost, in cents. It is only shown: the panel works out the real amounts.
struct Quote {
  static constexpr qint64 kPercentCoupon = 2;

  Quote(qint64 price, const std::optional<Coupon>& coupon, qint64 balance) : price(price) {
    if (coupon) {
      discount = coupon->type == kPercentCoupon ? SaturatingMul(price, coupon->value) / 100
                                                : std::min(coupon->value, price);
    }
    const qint64 rest = std::max<qint64>(SaturatingSub(price, discount), 0);
    balanceUsed = std::min(rest, balance);
    due = SaturatingSub(rest, balanceUsed);
  }

  qint64 price;
  qint64 discount = 0;
  qint64 balanceUsed;
  qint64 due;
};

}  // namespace fenwa::desktop
