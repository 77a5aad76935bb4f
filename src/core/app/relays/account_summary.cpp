#include "core/app/relays/account_summary.h"

#include <ctime>

#include "core/app/relays/answers.h"

namespace fenwa::app {
namespace {

// Values of a plan's reset_traffic_method: on the day of the month, or of the year, of the purchase.
constexpr int64_t kResetMonthly = 1;
constexpr int64_t kResetYearly = 4;

// In the local calendar; days beyond the end of the month carry into the next.
int64_t addMonths(std::time_t time, int months) {
  std::tm date{};
  ::localtime_r(&time, &date);
  date.tm_mon += months;
  date.tm_isdst = -1;
  return std::mktime(&date);
}

bool isEmpty(const json::Value& value) {
  return value.is_null() || value == json::Object() || value == json::Array();
}

void applyResetRules(Account& account, const panel::Plan& plan, bool xboard, int64_t now) {
  account.ResetPrice = plan.StoredResetPrice();
  account.ResetMethod = plan.reset_traffic_method.Int();

  int months = 0;
  if (account.ResetMethod == kResetMonthly && (xboard || account.ResetPrice)) months = 1;
  if (account.ResetMethod == kResetYearly && xboard) months = 12;
  account.ResetCycle = months;
  account.ResetFree = months > 0 && account.ExpiredAt > addMonths(now, months);
  account.ResetUnknown = xboard && !account.ResetPrice && isEmpty(plan.prices);
}

const char* stateOf(const Account& account, int64_t now) {
  if (account.ExpiredAt > 0 && now >= account.ExpiredAt) return "expired";
  if (!account.HasPlan || account.Total <= 0) return "none";
  return account.Used < account.Total ? "ok" : "exhausted";
}

}  // namespace

Account Summarize(const panel::SubscribeInfo& subscription, const panel::UserInfo& user, bool xboard,
                  int64_t now) {
  Account account;
  account.Email = subscription.email;
  account.HasPlan = subscription.plan_id.Present;
  account.ExpiredAt = subscription.expired_at.Int();
  account.ResetDay = subscription.reset_day.Present ? subscription.reset_day.Int() : -1;
  account.Used = SaturatingAdd(subscription.u.Int(), subscription.d.Int());
  account.Total = subscription.transfer_enable.Int();
  account.State = stateOf(account, now);
  account.Reason = subscription.UnavailableReason(now);
  account.Balance = user.balance.Int();
  account.Commission = user.commission_balance.Int();
  account.RemindExpire = user.remind_expire.Int() == 1;
  account.RemindTraffic = user.remind_traffic.Int() == 1;
  if (const auto& plan = subscription.plan) {
    account.PlanID = subscription.plan_id.Int();
    account.PlanName = plan->name;
    account.PlanContent = plan->content;
    account.NoRenew =
        SwitchedOff(plan->renew) || (SwitchedOff(plan->show) && !RenewableUser(subscription, now));
    applyResetRules(account, *plan, xboard, now);
  }
  return account;
}

bool RenewableUser(const panel::SubscribeInfo& subscription, int64_t now) {
  const int64_t expiry = subscription.expired_at.Int();
  return subscription.transfer_enable.Int() >= 1 && (expiry <= 0 || now < expiry);
}

}  // namespace fenwa::app
