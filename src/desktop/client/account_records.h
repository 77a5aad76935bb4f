#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "base/json_fields.h"

// The core's answers about the account. Money is in cents, traffic in bytes, times in Unix seconds.
namespace fenwa::desktop {

// What the panel asks of a new account.
struct GuestConfig {
  QString tos_url{};
  bool email_verify = false;
  bool invite_force = false;
  QStringList email_suffixes{};

  bool operator==(const GuestConfig&) const = default;
  void Describe(auto& field) {
    field("tos_url", tos_url);
    field("email_verify", email_verify);
    field("invite_force", invite_force);
    field("email_suffixes", email_suffixes);
  }
};

struct Account {
  QString email{};
  QString plan_name{};
  bool has_plan = false;
  qint64 expired_at = 0;  // Below 1 for a plan that never ends.
  qint64 reset_day = -1;  // Days until the traffic is reset, negative for never.
  qint64 used = 0;
  qint64 total = 0;
  QString state = "ok";  // Or "none", "expired", "exhausted".
  qint64 balance = 0;
  qint64 commission = 0;
  bool no_renew = false;
  QString reason{};
  QString plan_content{};
  qint64 plan_id = 0;
  std::optional<qint64> reset_price{};
  std::optional<qint64> reset_method{};
  qint64 reset_cycle = 0;
  bool reset_free = false;
  bool reset_unknown = false;

  bool operator==(const Account&) const = default;
  void Describe(auto& field) {
    field("email", email);
    field("plan_name", plan_name);
    field("has_plan", has_plan);
    field("expired_at", expired_at);
    field("reset_day", reset_day);
    field("used", used);
    field("total", total);
    field("state", state);
    field("balance", balance);
    field("commission", commission);
    field("no_renew", no_renew);
    field("reason", reason);
    field("plan_content", plan_content);
    field("plan_id", plan_id);
    field("reset_price", reset_price);
    field("reset_method", reset_method);
    field("reset_cycle", reset_cycle);
    field("reset_free", reset_free);
    field("reset_unknown", reset_unknown);
  }
};

}  // namespace fenwa::desktop
