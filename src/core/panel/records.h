/*
 * Holds the answers of the panel as plain records that the API decodes and passes on. In a record,
 * Describe pairs the JSON member names with the fields, so a new field must be added there as well
 * or it keeps its default. Num suits a member for which missing and 0 mean the same; OptNum and
 * std::optional keep the two apart. A few types are not decoded but filled in by code: PlanPeriod
 * by Plan, and the checkout and gift card answers by the API.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/panel/num.h"

// The panel's records, with the panel's own member names. Money is in cents, traffic in bytes and times are
// Unix seconds, unless a member says otherwise.
namespace fenwa::panel {

struct LoginResult {
  std::string auth_data;  // the sign-in token

  void Describe(auto& field) { field("auth_data", auth_data); }
};

struct GuestConfig {
  std::string tos_url;
  std::string app_url;
  // A Num takes a flag in any form: true, 1 and "1" all read as 1, and null as 0.
  Num is_email_verify;
  Num is_invite_force;
  // Kept as raw JSON, so its shape cannot fail the whole record; a reader has to check the type
  // first.
  json::Value email_whitelist_suffix;

  void Describe(auto& field) {
    field("tos_url", tos_url);
    field("app_url", app_url);
    field("is_email_verify", is_email_verify);
    field("is_invite_force", is_invite_force);
    field("email_whitelist_suffix", email_whitelist_suffix);
  }
};

struct UserInfo {
  std::string email;
  Num balance;
  Num commission_balance;
  Num remind_expire;
  Num remind_traffic;

  void Describe(auto& field) {
    field("email", email);
    field("balance", balance);
    field("commission_balance", commission_balance);
    field("remind_expire", remind_expire);
    field("remind_traffic", remind_traffic);
  }
};

// One buyable period of a plan, made by Plan::PeriodList. The key is the full price key, such as
// "month_price", and the amount is in cents.
struct PlanPeriod {
  std::string key;
  std::string label;
  int64_t amount = 0;

  void Describe(auto& field) {
    field("key", key);
    field("label", label);
    field("amount", amount);
  }
};

// The label of a period, given as its price key ("month_price") or its short name ("month"); else empty.
std::string PeriodLabel(std::string_view period);

struct Plan {
  Num id;
  std::string name;
  std::string content;     // HTML
  OptNum transfer_enable;  // GB
  OptNum device_limit;
  OptNum show;
  OptNum renew;
  // A price that is null means that the period is not offered, while 0 is a real price. Test
  // Present before using the number.
  OptNum month_price;
  OptNum quarter_price;
  OptNum half_year_price;
  OptNum year_price;
  OptNum two_year_price;
  OptNum three_year_price;
  OptNum onetime_price;
  OptNum reset_price;
  OptNum reset_traffic_method;
  OptNum capacity_limit;
  // The unit differs from the price members above: 9.9 here is what 990 is in reset_price.
  // StoredResetPrice turns to it only when reset_price is absent.
  json::Value prices;  // in whole units of money

  // The periods that have a price, from the shortest to the traffic reset.
  std::vector<PlanPeriod> PeriodList() const;
  // The price of a traffic reset, when the plan has one.
  std::optional<int64_t> StoredResetPrice() const;

  void Describe(auto& field) {
    field("id", id);
    field("name", name);
    field("content", content);
    field("transfer_enable", transfer_enable);
    field("device_limit", device_limit);
    field("show", show);
    field("renew", renew);
    field("month_price", month_price);
    field("quarter_price", quarter_price);
    field("half_year_price", half_year_price);
    field("year_price", year_price);
    field("two_year_price", two_year_price);
    field("three_year_price", three_year_price);
    field("onetime_price", onetime_price);
    field("reset_price", reset_price);
    field("reset_traffic_method", reset_traffic_method);
    field("capacity_limit", capacity_limit);
    field("prices", prices);
  }
};

struct SubscribeInfo {
  // Without it UnavailableReason reports that there is no valid subscription, whatever the plan
  // member below holds.
  OptNum plan_id;
  OptNum expired_at;
  // UnavailableReason adds this to d and compares the sum with transfer_enable.
  Num u;
  Num d;
  // In bytes, though Plan has a member of the same name in GB; the two cannot be compared as they
  // stand.
  Num transfer_enable;
  std::string email;
  std::string subscribe_url;
  // Present tells 0 days left from no reset day at all.
  OptNum reset_day;  // days until the next traffic reset
  std::optional<Plan> plan;

  // Why the subscription cannot be used at that time; empty when it can.
  std::string UnavailableReason(int64_t now) const;

  void Describe(auto& field) {
    field("plan_id", plan_id);
    field("expired_at", expired_at);
    field("u", u);
    field("d", d);
    field("transfer_enable", transfer_enable);
    field("email", email);
    field("subscribe_url", subscribe_url);
    field("reset_day", reset_day);
    field("plan", plan);
  }
};

struct PaymentMethod {
  Num id;
  std::string name;
  // An absent fee stays absent and is written out as null, where a Num would become 0.
  OptNum handling_fee_fixed;
  // Int() would round a fraction, turning 2.5 into 3, so use Value when the exact rate matters.
  OptNum handling_fee_percent;

  void Describe(auto& field) {
    field("id", id);
    field("name", name);
    field("handling_fee_fixed", handling_fee_fixed);
    field("handling_fee_percent", handling_fee_percent);
  }
};

struct Coupon {
  std::string name;
  std::string code;
  Num type;
  Num value;

  void Describe(auto& field) {
    field("name", name);
    field("code", code);
    field("type", type);
    field("value", value);
  }
};

struct Order {
  std::string trade_no;
  // Optional because an order need not be for a plan: SaveDeposit makes one with plan_id 0.
  std::optional<Plan> plan;
  // PeriodLabel takes this as a price key or a short name, but gives an empty label for "deposit".
  std::string period;
  Num total_amount;
  Num discount_amount;
  Num balance_amount;
  Num surplus_amount;
  Num refund_amount;
  Num handling_amount;
  // 0 means unpaid, and a Num also gives 0 for a value it cannot read. The API's statusIn is the
  // stricter reading.
  Num status;
  Num created_at;
  Num bounus;  // so spelt by the panel
  Num get_amount;

  void Describe(auto& field) {
    field("trade_no", trade_no);
    field("plan", plan);
    field("period", period);
    field("total_amount", total_amount);
    field("discount_amount", discount_amount);
    field("balance_amount", balance_amount);
    field("surplus_amount", surplus_amount);
    field("refund_amount", refund_amount);
    field("handling_amount", handling_amount);
    field("status", status);
    field("created_at", created_at);
    // This text is the name in the panel's JSON, so correcting its spelling would lose the value.
    field("bounus", bounus);
    field("get_amount", get_amount);
  }
};

// Has no Describe, because Checkout fills it from two members that lie side by side in the answer.
struct CheckoutAnswer {
  int64_t type = 0;
  // A string from the panel as it came, or the JSON text of another value; empty when there was
  // none.
  std::string data;
};

struct GiftCardAnswer {
  // Means something only when supported is true; otherwise no request was made and this is the
  // default value.
  json::Value data;
  bool supported = false;  // this type of panel can check a card without redeeming it
};

struct InviteCode {
  std::string code;
  Num pv;

  void Describe(auto& field) {
    field("code", code);
    field("pv", pv);
  }
};

struct InviteInfo {
  std::vector<InviteCode> codes;
  // A bare list of numbers without names. Check its size before taking one by position.
  std::vector<Num> stat;

  void Describe(auto& field) {
    field("codes", codes);
    field("stat", stat);
  }
};

struct CommissionLog {
  Num order_amount;
  Num get_amount;
  Num created_at;

  void Describe(auto& field) {
    field("order_amount", order_amount);
    field("get_amount", get_amount);
    field("created_at", created_at);
  }
};

struct CommConfig {
  // Optional, so that a panel that names no methods differs from one that sends an empty list.
  std::optional<std::vector<std::string>> withdraw_methods;
  Num withdraw_close;

  void Describe(auto& field) {
    field("withdraw_methods", withdraw_methods);
    field("withdraw_close", withdraw_close);
  }
};

struct TrafficLog {
  Num u;
  Num d;
  Num record_at;

  void Describe(auto& field) {
    field("u", u);
    field("d", d);
    field("record_at", record_at);
  }
};

struct Notice {
  Num id;
  std::string title;
  std::string content;  // HTML
  // Present tells a notice that the panel marked 0 from one that has no such member.
  OptNum show;
  Num created_at;
  Num updated_at;

  void Describe(auto& field) {
    field("id", id);
    field("title", title);
    field("content", content);
    field("show", show);
    field("created_at", created_at);
    field("updated_at", updated_at);
  }
};

struct TicketMessage {
  std::string message;
  // A Num rather than a bool, so that both true and 1 are understood.
  Num is_me;
  Num created_at;

  void Describe(auto& field) {
    field("message", message);
    field("is_me", is_me);
    field("created_at", created_at);
  }
};

// Decoded both as an entry of the list from API::Tickets and as the single answer of API::Ticket.
struct Ticket {
  Num id;
  std::string subject;
  Num level;
  Num status;
  Num reply_status;
  // The whole conversation, despite the singular name, which is the panel's. In the forms that
  // create or answer a ticket, "message" is a single text.
  std::vector<TicketMessage> message;
  Num updated_at;

  void Describe(auto& field) {
    field("id", id);
    field("subject", subject);
    field("level", level);
    field("status", status);
    field("reply_status", reply_status);
    field("message", message);
    field("updated_at", updated_at);
  }
};

}  // namespace fenwa::panel
