/*
 * Decides whether a traffic reset can be had and at what price, from the account's terms and the
 * store's entry for the current plan, which wins where there is one.
 */
#include "desktop/model/traffic_reset.h"

#include <algorithm>

namespace fenwa::desktop {

bool TrafficReset::offered(const std::optional<Account>& account, const QList<StorePlan>& plans) {
  if (!account || account->state == "none" || account->state == "expired" || account->total <= 0)
    return false;
  // With a total of 100, a reset is suggested from 80 used onwards.
  if (static_cast<double>(account->used) < 0.8 * static_cast<double>(account->total)) return false;
  return account->reset_free || plan(account, plans);
}

std::optional<TrafficReset> TrafficReset::plan(const std::optional<Account>& account,
                                               const QList<StorePlan>& plans) {
  const Account terms = account.value_or(Account());
  TrafficReset reset{terms.plan_id, terms.reset_free, terms.reset_cycle, terms.reset_price};
  // The store knows the current plan better than the account does.
  const auto current = std::ranges::find_if(plans, &StorePlan::current);
  if (current != plans.end()) {
    reset.planID = current->id;
    reset.price = current->resetPrice() ? std::optional(current->resetPrice()->amount) : std::nullopt;
  }
  if (reset.free) reset.price.reset();
  // A paid reset without a price is possible only when the list has no current plan and the
  // account has reset_unknown set.
  const bool possible = reset.free || reset.price || (current == plans.end() && terms.reset_unknown);
  return possible && reset.planID > 0 ? std::optional(reset) : std::nullopt;
}

}  // namespace fenwa::desktop
