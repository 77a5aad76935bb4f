/*
 * Plain records that the wallet fills and that Describe exposes field by field under their JSON
 * names. No field is marked kOmitEmpty here, unlike in records where a zero or an empty text may
 * be left out.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fields.h"

// The wallet's answers. Money is in cents, traffic in bytes and times are Unix seconds.
namespace fenwa::app {

struct LogItem {
  int64_t OrderAmount = 0;
  int64_t GetAmount = 0;
  int64_t CreatedAt = 0;

  void Describe(auto& field) {
    field("order_amount", OrderAmount);
    field("get_amount", GetAmount);
    field("created_at", CreatedAt);
  }
};

// Registered to Available are taken from the first five positions of the panel's figures, in this
// order.
struct InviteView {
  std::string Code;
  std::string Link;
  int64_t Registered = 0;
  int64_t Valid = 0;
  int64_t Pending = 0;
  int64_t Rate = 0;
  int64_t Available = 0;
  std::vector<LogItem> Logs;
  bool WithdrawOpen = false;
  // Unset when the terms could not be read or held no list, which differs from a list that is
  // present but empty.
  std::optional<std::vector<std::string>> WithdrawMethod;

  void Describe(auto& field) {
    field("code", Code);
    field("link", Link);
    field("registered", Registered);
    field("valid", Valid);
    field("pending", Pending);
    field("rate", Rate);
    field("available", Available);
    field("logs", Logs);
    field("withdraw_open", WithdrawOpen);
    field("withdraw_methods", WithdrawMethod);
  }
};

// Up and Down are the sums of the day's log entries.
struct DayTraffic {
  std::string Date;  // "2026-01-31", in the local time zone
  int64_t Up = 0;
  int64_t Down = 0;

  void Describe(auto& field) {
    field("date", Date);
    field("up", Up);
    field("down", Down);
  }
};

}  // namespace fenwa::app
