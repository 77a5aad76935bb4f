#pragma once

#include <optional>

#include "desktop/client/account_records.h"
#include "desktop/client/shop_records.h"

namespace fenwa::desktop {

// Starting the traffic of this cycle anew before its time.
struct TrafficReset {
  qint64 planID = 0;
  bool free = false;  // It is paid for with `months` of the plan's validity instead.
  qint64 months = 0;
  std::optional<qint64> price = {};  // None when it is free, or known only on the payment page.

  // Whether pages should suggest one: only when most of the traffic is used. `plans` may be empty.
  static bool offered(const std::optional<Account>& account, const QList<StorePlan>& plans);
  // The reset that can be had, if any.
  static std::optional<TrafficReset> plan(const std::optional<Account>& account,
                                          const QList<StorePlan>& plans);

  bool operator==(const TrafficReset&) const = default;
};

}  // namespace fenwa::desktop
