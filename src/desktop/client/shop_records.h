/*
 * Describes plans, payment methods, coupons and orders as the core reports them. A StorePlan keeps
 * its prices in a list of periods, where the traffic reset is an entry like the others and is told
 * apart only by its key. An Order carries a bare status number that its predicates and
 * statusText() interpret, so a new status has to be added to both.
 */
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "base/json_fields.h"

// The core's answers about the store. Money is in cents, times in Unix seconds.
namespace fenwa::desktop {

// The period whose price is that of a traffic reset.
inline constexpr QLatin1String kResetPeriod("reset_price");

struct PlanPeriod {
  QString key{};
  QString label{};
  // In cents: 1250 stands for 12.50.
  qint64 amount = 0;

  bool operator==(const PlanPeriod&) const = default;
  void Describe(auto& field) {
    field("key", key, json::kRequired);
    field("label", label);
    field("amount", amount, json::kRequired);
  }
};

struct StorePlan {
  qint64 id = 0;
  QString name{};
  QStringList features{};
  QString content{};  // HTML.
  qint64 traffic_gb = 0;
  qint64 devices = 0;
  // The order matters to fromPrice(). With the reset at 500, then one period at 1200 and another
  // at 900, it gives the 1200 one, and resetPrice() gives the 500 one.
  QList<PlanPeriod> periods{};
  bool renew = false;
  bool current = false;
  // Empty is distinct from 0, so test for a value before comparing.
  std::optional<qint64> reset_method{};
  bool sold_out = false;
  bool hidden = false;

  // The first period that can be bought, which need not be the cheapest.
  std::optional<PlanPeriod> fromPrice() const;
  // Empty when the plan lists no period with the reset key.
  std::optional<PlanPeriod> resetPrice() const;

  bool operator==(const StorePlan&) const = default;
  void Describe(auto& field) {
    field("id", id, json::kRequired);
    field("name", name);
    field("features", features);
    field("content", content);
    field("traffic_gb", traffic_gb);
    field("devices", devices);
    field("periods", periods);
    field("renew", renew);
    field("current", current);
    field("reset_method", reset_method);
    field("sold_out", sold_out);
    field("hidden", hidden);
  }
};

struct PayMethod {
  qint64 id = 0;
  QString name{};
  double fee_percent = 0;
  // An amount in cents, whereas fee_percent is a percentage and may have a fraction.
  qint64 fee_fixed = 0;

  // The name, with the fee when there is one.
  QString label() const;

  bool operator==(const PayMethod&) const = default;
  void Describe(auto& field) {
    field("id", id, json::kRequired);
    field("name", name);
    field("fee_percent", fee_percent);
    field("fee_fixed", fee_fixed);
  }
};

struct Coupon {
  QString name{};
  QString code{};
  qint64 type = 0;
  qint64 value = 0;

  bool operator==(const Coupon&) const = default;
  void Describe(auto& field) {
    field("name", name);
    field("code", code);
    field("type", type);
    field("value", value);
  }
};

struct OrderResult {
  QString trade_no{};
  bool reset_direct = false;
  qint64 new_expired_at = 0;

  bool operator==(const OrderResult&) const = default;
  void Describe(auto& field) {
    field("trade_no", trade_no);
    field("reset_direct", reset_direct);
    field("new_expired_at", new_expired_at);
  }
};

struct Order {
  QString trade_no{};
  QString plan_name{};
  QString period{};
  QString period_label{};
  qint64 total = 0;
  qint64 discount = 0;
  qint64 balance = 0;
  qint64 surplus = 0;
  qint64 handling = 0;
  qint64 refund = 0;
  // 0 is pending, 1 being opened, 2 cancelled, 3 completed and 4 offset. Any other number makes
  // isPending(), isPaid() and isClosed() all false.
  qint64 status = 0;
  qint64 created_at = 0;
  qint64 bonus = 0;
  qint64 get_amount = 0;

  bool isPending() const { return status == 0; }
  // Status 4 counts as paid although the order has been offset.
  bool isPaid() const { return status == 1 || status == 3 || status == 4; }
  bool isClosed() const { return status == 2; }
  // Status 1 is both paid and open to change, so isPaid() does not mean that the order has reached
  // its final state.
  bool mayChange() const { return status == 0 || status == 1; }
  // A deposit is told by its period, not by its plan; title() makes the same test to leave out the
  // period label.
  bool isDeposit() const { return period == "deposit"; }

  QString title() const;
  static QString statusText(qint64 status);

  bool operator==(const Order&) const = default;
  void Describe(auto& field) {
    field("trade_no", trade_no, json::kRequired);
    field("plan_name", plan_name);
    field("period", period);
    field("period_label", period_label);
    field("total", total);
    field("discount", discount);
    field("balance", balance);
    field("surplus", surplus);
    field("handling", handling);
    field("refund", refund);
    field("status", status);
    field("created_at", created_at);
    field("bonus", bonus);
    field("get_amount", get_amount);
  }
};

struct OrderStatus {
  // The same numbering as Order::status. The initial 0 therefore reads as pending.
  qint64 status = 0;

  bool operator==(const OrderStatus&) const = default;
  void Describe(auto& field) { field("status", status); }
};

struct CheckoutResult {
  // Starts as false, so a result made by default never passes for a payment.
  bool paid = false;
  QString url{};

  bool operator==(const CheckoutResult&) const = default;
  void Describe(auto& field) {
    field("paid", paid);
    field("url", url);
  }
};

}  // namespace fenwa::desktop
