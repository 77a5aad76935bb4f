/*
 * Carries out the wallet's operations by sending panel requests through the session and turning
 * the replies into the application's own records. An operation with input to judge does so before
 * its request, so a refused amount or account costs no traffic. Invite and TrafficLog hand their
 * reading to RelayAndCache under a CachedAnswer name, while the others call Session::Relay
 * directly and so pass a failure through its sign-in check.
 */
#include "core/app/relays/wallet.h"

#include <algorithm>
#include <ctime>
#include <map>

#include <fmt/format.h>

#include "base/text.h"
#include "core/app/relays/answers.h"
#include "core/app/relays/client_info.h"

namespace fenwa::app {
namespace {

// In cents, so a single deposit may reach 1,000,000.00.
constexpr int64_t kLargestDeposit = 100'000'000;
constexpr int64_t kLastDay = 253'402'214'400;  // 9999-12-31

// The clamp keeps the year at four digits, so that comparing the texts also compares the dates.
// The upper limit is the start of its day in UTC, so a zone 14 hours ahead still stays within year
// 9999.
std::string localDate(int64_t seconds) {
  const std::time_t time = std::clamp<int64_t>(seconds, 0, kLastDay);
  std::tm date{};
  ::localtime_r(&time, &date);
  return fmt::format("{:04}-{:02}-{:02}", date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
}

// Entries of one local date are added up: uploads of 100 and 50 on the same day give Up = 150. The
// map's descending order puts the latest day first, and sums stop at the integer limit instead of
// overflowing. The Date inside the map's values stays empty, as the key supplies it below.
Result<std::vector<DayTraffic>> sumByDay(const Result<std::vector<panel::TrafficLog>>& entries) {
  if (!entries) return Fail(entries.error());
  std::map<std::string, DayTraffic, std::greater<>> byDate;
  for (const auto& entry : *entries) {
    DayTraffic& day = byDate[localDate(entry.record_at.Int())];
    day.Up = SaturatingAdd(day.Up, entry.u.Int());
    day.Down = SaturatingAdd(day.Down, entry.d.Int());
  }
  std::vector<DayTraffic> days;
  for (const auto& [date, day] : byDate) days.push_back({date, day.Up, day.Down});
  return days;
}

LogItem logItem(const panel::CommissionLog& entry) {
  return {entry.order_amount.Int(), entry.get_amount.Int(), entry.created_at.Int()};
}

}  // namespace

Result<OrderResult> Wallet::Deposit(const Context& ctx, int64_t amount) {
  if (tenant_.IsXboard()) return Refuse("服务商未开放余额充值");
  if (amount < 1 || amount > kLargestDeposit) return Refuse("请输入大于 0 的金额，最多保留两位小数。");
  const auto tradeNo = session_.Relay([&] { return api_.SaveDeposit(ctx, amount); });
  if (!tradeNo) return Fail(tradeNo.error());
  // A reply without an order number counts as a failure, since the caller could not pay such an
  // order.
  if (tradeNo->empty()) return Refuse("创建充值订单失败");
  return OrderResult{.TradeNo = *tradeNo};
}

Result<GiftPreview> Wallet::GiftCardCheck(const Context& ctx, std::string_view code) {
  const auto answer = session_.Relay([&] { return api_.GiftCardCheck(ctx, Trim(code)); });
  if (!answer) return Fail(answer.error());
  return ReadGiftPreview(*answer);
}

Result<GiftResult> Wallet::RedeemGiftCard(const Context& ctx, std::string_view code) {
  const auto answer = session_.Relay([&] { return api_.RedeemGiftCard(ctx, Trim(code)); });
  if (!answer) return Fail(answer.error());
  // Started only once the panel has accepted the code, and before the reply is read, so the
  // refresh happens even when that reading fails.
  nodes_.InBackground();
  return ReadGiftResult(*answer);
}

Result<InviteView> Wallet::Invite(const Context& ctx) {
  return RelayAndCache(session_, CachedAnswer::Invite, [&] { return readInvite(ctx); });
}

Result<> Wallet::CreateInviteCode(const Context& ctx) {
  return session_.Relay([&] { return api_.CreateInviteCode(ctx); });
}

Result<> Wallet::TransferCommission(const Context& ctx, int64_t amount) {
  if (amount <= 0) return Refuse("请输入转入金额");
  return session_.Relay([&] { return api_.TransferCommission(ctx, amount); });
}

Result<> Wallet::Withdraw(const Context& ctx, std::string_view method, std::string_view account) {
  if (Trim(account).empty()) return Refuse("请输入提现账号");
  return session_.Relay([&] { return api_.Withdraw(ctx, method, Trim(account)); });
}

Result<std::vector<DayTraffic>> Wallet::TrafficLog(const Context& ctx) {
  return RelayAndCache(session_, CachedAnswer::TrafficLog, [&] { return sumByDay(api_.TrafficLog(ctx)); });
}

// Only the first read must succeed; a failure of the others leaves their fields empty.
Result<InviteView> Wallet::readInvite(const Context& ctx) {
  const auto invite = api_.Invite(ctx);
  if (!invite) return Fail(invite.error());
  // The panel sends these figures by position. A short list is accepted: with three values, Rate
  // and Available become 0.
  const auto stat = [&](size_t index) { return index < invite->stat.size() ? invite->stat[index].Int() : 0; };

  InviteView view;
  if (!invite->codes.empty()) view.Code = invite->codes.front().code;
  // Without a code there is no link, and the requests that inviteLink may make are spared.
  if (!view.Code.empty()) view.Link = inviteLink(ctx, view.Code);
  view.Registered = stat(0);
  view.Valid = stat(1);
  view.Pending = stat(2);
  view.Rate = stat(3);
  view.Available = stat(4);
  if (auto logs = ConvertEach(api_.CommissionLogs(ctx), logItem)) view.Logs = std::move(*logs);
  if (const auto terms = api_.CommConfig(ctx); terms && terms->withdraw_methods) {
    view.WithdrawMethod = terms->withdraw_methods;
    // Withdrawal needs both a zero withdraw_close and at least one method; without a list of
    // methods it stays closed.
    view.WithdrawOpen = terms->withdraw_close.Int() == 0 && !terms->withdraw_methods->empty();
  }
  return view;
}

// The configured invitation domain wins, then the panel's app_url, then the tenant's website. The
// panel is asked only when the first is empty, and a failed request just moves on to the website.
// The result is empty when none is known.
std::string Wallet::inviteLink(const Context& ctx, const std::string& code) {
  const auto remote = remote_.Get();
  std::string base = remote.invite_domain;
  if (base.empty()) base = api_.GuestConfig(ctx).value_or(panel::GuestConfig{}).app_url;
  if (base.empty()) base = Website(tenant_, remote);
  if (base.empty()) return {};
  base.erase(base.find_last_not_of('/') + 1);
  return base + "/#/register?code=" + code;
}

}  // namespace fenwa::app
