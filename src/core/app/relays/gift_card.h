#pragma once

#include <cstdint>
#include <string>

#include "core/panel/records.h"

// Panels describe gift cards loosely, so reading one never fails: what is missing is empty or 0.
namespace fenwa::app {

struct GiftRewards {
  int64_t Balance = 0;  // Cents
  int64_t TrafficBytes = 0;
  int64_t ExpireDays = 0;
  int64_t DeviceLimit = 0;
  bool ResetTraffic = false;
  std::string PlanName;  // Known only to a preview
  int64_t PlanDays = 0;

  void Describe(auto& field) {
    field("balance", Balance);
    field("traffic_bytes", TrafficBytes);
    field("expire_days", ExpireDays);
    field("device_limit", DeviceLimit);
    field("reset_traffic", ResetTraffic);
    field("plan_name", PlanName, json::kOmitEmpty);
    field("plan_days", PlanDays);
  }
};

struct GiftPreview {
  bool Supported = false;  // The panel offers previews
  std::string Name;
  std::string Description;
  std::string TypeName;
  bool Mystery = false;  // The rewards show only on redemption
  int64_t ExpiresAt = 0;
  GiftRewards Rewards;
  bool CanRedeem = true;
  std::string Reason;

  void Describe(auto& field) {
    field("supported", Supported);
    field("name", Name);
    field("description", Description);
    field("type_name", TypeName);
    field("mystery", Mystery);
    field("expires_at", ExpiresAt);
    field("rewards", Rewards);
    field("can_redeem", CanRedeem);
    field("reason", Reason, json::kOmitEmpty);
  }
};

struct GiftResult {
  std::string Name;
  GiftRewards Rewards;
  std::string Message;

  void Describe(auto& field) {
    field("name", Name, json::kOmitEmpty);
    field("rewards", Rewards);
    field("message", Message, json::kOmitEmpty);
  }
};

GiftPreview ReadGiftPreview(const panel::GiftCardAnswer& answer);
GiftResult ReadGiftResult(const json::Value& answer);

}  // namespace fenwa::app
