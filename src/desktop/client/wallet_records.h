/*
 * Pairs the members of each answer with their field names in Describe(), a template that takes
 * whatever visitor is passed as `field`. The visitor gets the members themselves, so it can fill a
 * record as well as read it, and Describe() cannot be called on a const record. A member added to
 * a record needs its own line there, while the defaulted == takes it in unasked. RewardLine stands
 * apart: GiftRewards::lines() returns it for display, and it has no Describe().
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "base/json_fields.h"
#include "desktop/i18n/text.h"

// The core's answers about gift cards, invitations and past traffic. Money is in cents, times in Unix
// seconds.
namespace fenwa::desktop {

// Both follow the language while they are shown.
struct RewardLine {
  Text label;
  Text value;

  // Compares the texts as they read at this moment. A change of language reaches both sides, so it
  // does not make a line differ from its own copy.
  bool operator==(const RewardLine& other) const {
    return label.str() == other.label.str() && value.str() == other.value.str();
  }
};

struct GiftRewards {
  qint64 balance = 0;
  qint64 traffic_bytes = 0;
  qint64 expire_days = 0;
  qint64 device_limit = 0;
  bool reset_traffic = false;
  QString plan_name{};
  qint64 plan_days = 0;

  // One line for each thing that the card gives.
  QList<RewardLine> lines() const;

  // Lets follow() skip rewards that have not changed. A member whose type lacks == would delete
  // this operator, and follow() would then apply every fresh value.
  bool operator==(const GiftRewards&) const = default;
  void Describe(auto& field) {
    field("balance", balance);
    field("traffic_bytes", traffic_bytes);
    field("expire_days", expire_days);
    field("device_limit", device_limit);
    field("reset_traffic", reset_traffic);
    field("plan_name", plan_name);
    field("plan_days", plan_days);
  }
};

struct GiftPreview {
  bool supported = false;
  QString name{};
  QString description{};
  QString type_name{};
  bool mystery = false;
  qint64 expires_at = 0;
  GiftRewards rewards{};
  bool can_redeem = false;
  QString reason{};

  bool operator==(const GiftPreview&) const = default;
  void Describe(auto& field) {
    field("supported", supported);
    field("name", name);
    field("description", description);
    field("type_name", type_name);
    field("mystery", mystery);
    field("expires_at", expires_at);
    // Handed over whole: the names inside it come from GiftRewards::Describe(), not from here.
    field("rewards", rewards);
    field("can_redeem", can_redeem);
    field("reason", reason);
  }
};

struct GiftResult {
  QString name{};
  GiftRewards rewards{};
  QString message{};

  bool operator==(const GiftResult&) const = default;
  void Describe(auto& field) {
    field("name", name);
    field("rewards", rewards);
    field("message", message);
  }
};

struct CommissionLog {
  qint64 order_amount = 0;
  qint64 get_amount = 0;
  qint64 created_at = 0;

  bool operator==(const CommissionLog&) const = default;
  void Describe(auto& field) {
    field("order_amount", order_amount);
    field("get_amount", get_amount);
    field("created_at", created_at);
  }
};

struct InviteInfo {
  QString code{};
  QString link{};
  qint64 registered = 0;
  qint64 valid = 0;
  qint64 pending = 0;
  qint64 rate = 0;
  qint64 available = 0;
  QList<CommissionLog> logs{};
  bool withdraw_open = false;
  QStringList withdraw_methods{};

  // The lists are equal only with the same entries in the same order, so a reordered log counts as
  // a change.
  bool operator==(const InviteInfo&) const = default;
  void Describe(auto& field) {
    field("code", code);
    field("link", link);
    field("registered", registered);
    field("valid", valid);
    field("pending", pending);
    field("rate", rate);
    field("available", available);
    field("logs", logs);
    field("withdraw_open", withdraw_open);
    field("withdraw_methods", withdraw_methods);
  }
};

struct DayTraffic {
  QString date{};
  qint64 up = 0;
  qint64 down = 0;

  bool operator==(const DayTraffic&) const = default;
  void Describe(auto& field) {
    // This is the one record here whose fields are marked as required.
    field("date", date, json::kRequired);
    field("up", up, json::kRequired);
    field("down", down, json::kRequired);
  }
};

}  // namespace fenwa::desktop
