/*
 * Holds the logic of the plan and subscription records: one table of periods serves both labels
 * and price lists, and the rest reads prices and quota.
 */
#include "core/panel/records.h"

#include "base/json_member.h"
#include "base/text.h"

namespace fenwa::panel {
namespace {

struct Period {
  std::string_view Key;
  const char* Label;
  OptNum Plan::* Price;
};

// PeriodList keeps this order. Each key must equal the member's name in Plan::Describe.
constexpr Period kPeriods[] = {
    {"month_price", "月付", &Plan::month_price},
    {"quarter_price", "季付", &Plan::quarter_price},
    {"half_year_price", "半年付", &Plan::half_year_price},
    {"year_price", "年付", &Plan::year_price},
    {"two_year_price", "两年付", &Plan::two_year_price},
    {"three_year_price", "三年付", &Plan::three_year_price},
    {"onetime_price", "一次性", &Plan::onetime_price},
    {"reset_price", "流量重置包", &Plan::reset_price},
};

}  // namespace

std::string PeriodLabel(std::string_view period) {
  for (const auto& [key, label, price] : kPeriods) {
    if (period == key || period == TrimSuffix(key, "_price")) return label;
  }
  return {};
}

std::vector<PlanPeriod> Plan::PeriodList() const {
  std::vector<PlanPeriod> priced;
  for (const auto& [key, label, price] : kPeriods) {
    // Presence decides, not the amount, so a price of 0 is still listed.
    if ((this->*price).Present) priced.push_back({std::string(key), label, (this->*price).Int()});
  }
  return priced;
}

std::optional<int64_t> Plan::StoredResetPrice() const {
  if (reset_price.Present) return reset_price.Int();
  const json::Value& entry = json::Member(prices, "reset_traffic");
  if (entry.is_null()) return std::nullopt;
  // This entry is in whole units, unlike reset_price: 9.9 becomes 990 cents.
  return SaturatingRound(Num::From(entry).Value * 100);
}

std::string SubscribeInfo::UnavailableReason(int64_t now) const {
  // An expiry of 0 or null means none, and one equal to now has passed.
  if (expired_at.Int() > 0 && expired_at.Int() <= now) return "套餐已过期，续费后即可更新节点";
  if (!plan_id.Present || transfer_enable.Int() <= 0) return "没有有效的订阅，请先购买套餐";
  // Reaching the quota exactly counts as used up: 600 + 400 of 1000 is refused.
  if (SaturatingAdd(u.Int(), d.Int()) < transfer_enable.Int()) return {};
  return "本周期流量已用尽，重置流量后即可继续使用。";
}

}  // namespace fenwa::panel
