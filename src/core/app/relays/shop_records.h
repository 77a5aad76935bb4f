#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/panel/records.h"

// The store's answers. Money is in cents and times are Unix seconds.
namespace fenwa::app {

struct StorePlan {
  int64_t ID = 0;
  std::string Name;
  std::vector<std::string> Features;  // The content as lines of text
  std::string Content;                // HTML
  int64_t Traffic = 0;                // GB
  int64_t Devices = 0;
  std::vector<panel::PlanPeriod> Periods;
  bool Renew = false;
  bool Current = false;
  int64_t ResetMethod = 0;
  bool SoldOut = false;
  bool Hidden = false;  // Not in the store, but the user holds it and may renew it

  void Describe(auto& field) {
    field("id", ID);
    field("name", Name);
    field("features", Features, json::kNullEmpty);
    field("content", Content);
    field("traffic_gb", Traffic);
    field("devices", Devices);
    field("periods", Periods, json::kNullEmpty);
    field("renew", Renew);
    field("current", Current);
    field("reset_method", ResetMethod);
    field("sold_out", SoldOut);
    field("hidden", Hidden, json::kOmitEmpty);
  }
};

struct PayMethod {
  int64_t ID = 0;
  std::string Name;
  panel::Num FeePercent;
  int64_t FeeFixed = 0;

  void Describe(auto& field) {
    field("id", ID);
    field("name", Name);
    field("fee_percent", FeePercent);
    field("fee_fixed", FeeFixed);
  }
};

struct CouponResult {
  std::string Name;
  std::string Code;
  int64_t Type = 0;  // Whether the value is an amount or a percentage
  int64_t Value = 0;

  void Describe(auto& field) {
    field("name", Name);
    field("code", Code);
    field("type", Type);
    field("value", Value);
  }
};

// Either an order to be paid, or a traffic reset that took effect at once.
struct OrderResult {
  std::string TradeNo;
  bool ResetDirect = false;
  int64_t NewExpiredAt = 0;

  void Describe(auto& field) {
    field("trade_no", TradeNo, json::kOmitEmpty);
    field("reset_direct", ResetDirect, json::kOmitEmpty);
    field("new_expired_at", NewExpiredAt, json::kOmitEmpty);
  }
};

struct OrderView {
  std::string TradeNo;
  std::string PlanName;
  std::string Period;
  std::string PeriodLbl;
  int64_t Total = 0;
  int64_t Discount = 0;
  int64_t Balance = 0;  // The part paid from the balance
  int64_t Surplus = 0;  // Credit for the rest of the old plan
  int64_t Handling = 0;
  int64_t Refund = 0;
  int64_t Status = 0;
  int64_t CreatedAt = 0;
  int64_t Bonus = 0;
  int64_t GetAmount = 0;

  void Describe(auto& field) {
    field("trade_no", TradeNo);
    field("plan_name", PlanName);
    field("period", Period);
    field("period_label", PeriodLbl);
    field("total", Total);
    field("discount", Discount);
    field("balance", Balance);
    field("surplus", Surplus);
    field("handling", Handling);
    field("refund", Refund);
    field("status", Status);
    field("created_at", CreatedAt);
    field("bonus", Bonus);
    field("get_amount", GetAmount);
  }
};

struct CheckoutResult {
  bool Paid = false;  // From the balance, so that there is no page to open
  std::string URL;

  void Describe(auto& field) {
    field("paid", Paid);
    field("url", URL, json::kOmitEmpty);
  }
};

}  // namespace fenwa::app
