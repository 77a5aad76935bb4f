#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/panel/records.h"

namespace fenwa::app {

// Money is in cents, traffic in bytes and times are Unix seconds.
struct Account {
  std::string Email;
  std::string PlanName;
  bool HasPlan = false;
  int64_t ExpiredAt = 0;  // 0 for never
  int64_t ResetDay = 0;   // Days until the next traffic reset; -1 when unknown
  int64_t Used = 0;
  int64_t Total = 0;
  std::string State;   // "expired", "none", "ok" or "exhausted"
  std::string Reason;  // Why the subscription cannot be used now
  int64_t Balance = 0;
  int64_t Commission = 0;
  bool RemindExpire = false;
  bool RemindTraffic = false;
  bool NoRenew = false;
  int64_t PlanID = 0;
  std::optional<int64_t> ResetPrice;
  int64_t ResetMethod = 0;
  int64_t ResetCycle = 0;     // In months
  bool ResetFree = false;     // A reset can be taken out of the remaining validity
  bool ResetUnknown = false;  // The panel did not send the terms of a reset
  std::string PlanContent;    // HTML

  void Describe(auto& field) {
    field("email", Email);
    field("plan_name", PlanName);
    field("has_plan", HasPlan);
    field("expired_at", ExpiredAt);
    field("reset_day", ResetDay);
    field("used", Used);
    field("total", Total);
    field("state", State);
    field("reason", Reason, json::kOmitEmpty);
    field("balance", Balance);
    field("commission", Commission);
    field("remind_expire", RemindExpire);
    field("remind_traffic", RemindTraffic);
    field("no_renew", NoRenew, json::kOmitEmpty);
    field("plan_id", PlanID, json::kOmitEmpty);
    field("reset_price", ResetPrice, json::kOmitEmpty);
    field("reset_method", ResetMethod, json::kOmitEmpty);
    field("reset_cycle", ResetCycle, json::kOmitEmpty);
    field("reset_free", ResetFree, json::kOmitEmpty);
    field("reset_unknown", ResetUnknown, json::kOmitEmpty);
    field("plan_content", PlanContent, json::kOmitEmpty);
  }
};

// The account as it stands at the time `now`.
Account Summarize(const panel::SubscribeInfo& subscription, const panel::UserInfo& user, bool xboard,
                  int64_t now);

// Whether the user may still renew a plan that the store no longer shows.
bool RenewableUser(const panel::SubscribeInfo& subscription, int64_t now);

}  // namespace fenwa::app
