/*
 * Offers the panel's endpoints as typed calls. A method passes a path and its text pairs to get or
 * post, then hands the whole JSON answer to a helper: data decodes the "data" member into a
 * record, done keeps nothing but success or failure, and signedIn also insists on a token. Errors
 * from get and post pass through unchanged, while an answer of the wrong shape becomes Malformed.
 * Order status, checkout, gift cards and notices need steps of their own around these helpers.
 */
#include "core/panel/api.h"

#include "base/json_member.h"
#include "core/panel/errors.h"

namespace fenwa::panel {
namespace {

using json::Member;
using std::to_string;

// The answer's "data" as a T.
template <class T>
Result<T> data(const Result<json::Value>& answer) {
  if (!answer) return Fail(answer.error());
  const json::Value& value = Member(*answer, "data");
  // Checked before decoding, so no caller gets null as a success, even where T is json::Value and
  // would hold it.
  if (value.is_null()) return Fail(Malformed("no data"));
  auto record = json::FromValue<T>(value);
  if (!record) return Fail(Malformed(record.error().Message));
  return record;
}

// For calls whose answer carries nothing the caller needs. Success means that get or post
// succeeded; whatever "data" holds is not looked at here.
Result<> done(const Result<json::Value>& answer) {
  if (!answer) return Fail(answer.error());
  return {};
}

// A record that decodes but has an empty token counts as malformed, so whoever gets a LoginResult
// from here can rely on auth_data.
Result<LoginResult> signedIn(const Result<json::Value>& answer) {
  auto result = data<LoginResult>(answer);
  if (result && result->auth_data.empty()) return Fail(Malformed("no auth_data"));
  return result;
}

// Stricter than Num: an unreadable status must not pass for 0, which means unpaid.
std::optional<int64_t> statusIn(const json::Value& value) {
  // Text counts only when it decodes as a number: "3" gives 3, while "paid" gives nothing, where
  // Num would make it 0.
  const bool quoted = value.is_string() && json::Decode<double>(value.get_string());
  if (value.is_number() || quoted) return Num::From(value).Int();
  // Some answers may hold the status one level down: {"status": 1} gives 1. A bool, a list or null
  // gives nothing.
  return value.is_object() ? statusIn(Member(value, "status")) : std::nullopt;
}

}  // namespace

Result<LoginResult> API::Login(const Context& ctx, std::string_view email, std::string_view password) {
  return signedIn(post(ctx, "passport/auth/login", {{"email", email}, {"password", password}}));
}

// Either code may be empty, and its pair is then left out of the form.
Result<LoginResult> API::Register(const Context& ctx, std::string_view email, std::string_view password,
                                  std::string_view emailCode, std::string_view inviteCode) {
  return signedIn(post(
      ctx, "passport/auth/register",
      {{"email", email}, {"password", password}, {"email_code", emailCode}, {"invite_code", inviteCode}}));
}

Result<> API::SendEmailCode(const Context& ctx, std::string_view email) {
  return done(post(ctx, "passport/comm/sendEmailVerify", {{"email", email}}));
}

Result<> API::ResetPassword(const Context& ctx, std::string_view email, std::string_view emailCode,
                            std::string_view password) {
  return done(post(ctx, "passport/auth/forget",
                   {{"email", email}, {"email_code", emailCode}, {"password", password}}));
}

Result<GuestConfig> API::GuestConfig(const Context& ctx) {
  // Inside API the plain name GuestConfig finds this method, so the record needs panel:: in front.
  // The same holds for the other records that share a name with a method.
  return data<panel::GuestConfig>(get(ctx, "guest/comm/config"));
}

Result<UserInfo> API::UserInfo(const Context& ctx) { return data<panel::UserInfo>(get(ctx, "user/info")); }

Result<SubscribeInfo> API::Subscribe(const Context& ctx) {
  return data<SubscribeInfo>(get(ctx, "user/getSubscribe"));
}

Result<> API::ChangePassword(const Context& ctx, std::string_view oldPassword, std::string_view newPassword) {
  return done(
      post(ctx, "user/changePassword", {{"old_password", oldPassword}, {"new_password", newPassword}}));
}

Result<> API::ResetSecurity(const Context& ctx) { return done(get(ctx, "user/resetSecurity")); }

Result<std::vector<Plan>> API::Plans(const Context& ctx) {
  return data<std::vector<Plan>>(get(ctx, "user/plan/fetch"));
}

Result<Plan> API::PlanByID(const Context& ctx, int64_t id) {
  // The path is that of Plans; with an id the panel's "data" is one plan instead of a list, hence
  // the different T. The text made by to_string lives until the end of this statement, which
  // covers the whole call.
  return data<Plan>(get(ctx, "user/plan/fetch", {{"id", to_string(id)}}));
}

Result<std::vector<PaymentMethod>> API::PaymentMethods(const Context& ctx) {
  return data<std::vector<PaymentMethod>>(get(ctx, "user/order/getPaymentMethod"));
}

Result<Coupon> API::CheckCoupon(const Context& ctx, std::string_view code, int64_t plan) {
  return data<Coupon>(post(ctx, "user/coupon/check", {{"code", code}, {"plan_id", to_string(plan)}}));
}

// The answer's "data" is handed on as raw JSON, so the caller has to check its type before using
// it.
Result<json::Value> API::SaveOrder(const Context& ctx, int64_t plan, std::string_view period,
                                   std::string_view coupon) {
  return data<json::Value>(post(ctx, "user/order/save",
                                {{"plan_id", to_string(plan)}, {"period", period}, {"coupon_code", coupon}}));
}

// A deposit is saved as an order for plan 0 with the period "deposit". The amount goes as whole
// cents: 50.00 is sent as "5000".
Result<std::string> API::SaveDeposit(const Context& ctx, int64_t cents) {
  return data<std::string>(
      post(ctx, "user/order/save",
           {{"plan_id", "0"}, {"period", "deposit"}, {"deposit_amount", to_string(cents)}}));
}

Result<std::vector<Order>> API::Orders(const Context& ctx) {
  return data<std::vector<Order>>(get(ctx, "user/order/fetch"));
}

Result<Order> API::OrderDetail(const Context& ctx, std::string_view tradeNo) {
  return data<Order>(get(ctx, "user/order/detail", {{"trade_no", tradeNo}}));
}

// Asks the short status endpoint first and fetches the whole order only when that answer has no
// readable status. A "data" of 3 is answered after one request; a "data" of true takes a second
// one. If the first request itself fails, its error is returned and the order is not fetched.
Result<int64_t> API::OrderStatus(const Context& ctx, std::string_view tradeNo) {
  const auto answer = get(ctx, "user/order/check", {{"trade_no", tradeNo}});
  if (!answer) return Fail(answer.error());
  if (const auto status = statusIn(Member(*answer, "data"))) return *status;
  const auto order = OrderDetail(ctx, tradeNo);
  if (!order) return Fail(order.error());
  return order->status.Int();
}

Result<> API::CancelOrder(const Context& ctx, std::string_view tradeNo) {
  return done(post(ctx, "user/order/cancel", {{"trade_no", tradeNo}}));
}

// Reads the answer by hand, because "type" stands beside "data" and the data helper would lose it.
Result<CheckoutAnswer> API::Checkout(const Context& ctx, std::string_view tradeNo, int64_t method) {
  const auto answer =
      post(ctx, "user/order/checkout", {{"trade_no", tradeNo}, {"method", to_string(method)}});
  if (!answer) return Fail(answer.error());
  if (!answer->is_object()) return Fail(Malformed("expected an object"));
  CheckoutAnswer checkout{.type = Num::From(Member(*answer, "type")).Int()};
  if (const json::Value& value = Member(*answer, "data"); !value.is_null()) {
    // A string is kept without its quotes, and other JSON becomes its text: true turns into
    // "true". A null "data" leaves the field empty.
    checkout.data = value.is_string() ? std::string(value.get_string()) : json::Serialize(value);
  }
  return checkout;
}

// Other panel types get no request at all: the default answer has supported false, which lets the
// caller tell "cannot check" from a failed check.
Result<GiftCardAnswer> API::GiftCardCheck(const Context& ctx, std::string_view code) {
  if (!tenant_.IsXboard()) return GiftCardAnswer{};
  auto card = data<json::Value>(post(ctx, "user/gift-card/check", {{"code", code}}));
  if (!card) return Fail(card.error());
  return GiftCardAnswer{.data = *std::move(card), .supported = true};
}

// Works on both types of panel, but they differ in the path and in the name under which the code
// is sent.
Result<json::Value> API::RedeemGiftCard(const Context& ctx, std::string_view code) {
  return data<json::Value>(tenant_.IsXboard() ? post(ctx, "user/gift-card/redeem", {{"code", code}})
                                              : post(ctx, "user/redeemgiftcard", {{"giftcard", code}}));
}

Result<InviteInfo> API::Invite(const Context& ctx) { return data<InviteInfo>(get(ctx, "user/invite/fetch")); }

Result<> API::CreateInviteCode(const Context& ctx) { return done(get(ctx, "user/invite/save")); }

Result<std::vector<CommissionLog>> API::CommissionLogs(const Context& ctx) {
  return data<std::vector<CommissionLog>>(get(ctx, "user/invite/details"));
}

Result<CommConfig> API::CommConfig(const Context& ctx) {
  return data<panel::CommConfig>(get(ctx, "user/comm/config"));
}

Result<> API::TransferCommission(const Context& ctx, int64_t cents) {
  return done(post(ctx, "user/transfer", {{"transfer_amount", to_string(cents)}}));
}

// No amount is sent, only the method and the account to pay to.
Result<> API::Withdraw(const Context& ctx, std::string_view method, std::string_view account) {
  return done(
      post(ctx, "user/ticket/withdraw", {{"withdraw_method", method}, {"withdraw_account", account}}));
}

Result<std::vector<TrafficLog>> API::TrafficLog(const Context& ctx) {
  return data<std::vector<panel::TrafficLog>>(get(ctx, "user/stat/getTrafficLog"));
}

Result<std::vector<Notice>> API::Notices(const Context& ctx) {
  auto answer = get(ctx, "user/notice/fetch");
  // Some panels wrap the list in a page, which has a "data" member of its own.
  if (answer && Member(*answer, "data").is_object()) answer = json::Value(Member(*answer, "data"));
  // For a wrapped list the answer is by now the page itself. From {"data": {"data": [...],
  // "total": 9}} it has become {"data": [...], "total": 9}, so the helper finds the list in the
  // usual place.
  return data<std::vector<Notice>>(answer);
}

Result<std::vector<Ticket>> API::Tickets(const Context& ctx) {
  return data<std::vector<panel::Ticket>>(get(ctx, "user/ticket/fetch"));
}

// Shares its path with Tickets, and the id again turns the list into a single record.
Result<Ticket> API::Ticket(const Context& ctx, int64_t id) {
  return data<panel::Ticket>(get(ctx, "user/ticket/fetch", {{"id", to_string(id)}}));
}

Result<> API::CreateTicket(const Context& ctx, std::string_view subject, int64_t level,
                           std::string_view message) {
  return done(post(ctx, "user/ticket/save",
                   {{"subject", subject}, {"level", to_string(level)}, {"message", message}}));
}

Result<> API::ReplyTicket(const Context& ctx, int64_t id, std::string_view message) {
  return done(post(ctx, "user/ticket/reply", {{"id", to_string(id)}, {"message", message}}));
}

Result<> API::CloseTicket(const Context& ctx, int64_t id) {
  return done(post(ctx, "user/ticket/close", {{"id", to_string(id)}}));
}

}  // namespace fenwa::panel
