#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/netx/stack.h"
#include "core/panel/domains.h"
#include "core/panel/records.h"

namespace fenwa::panel {

// The panel's web API. A request takes its language and referer from the context, and moves on to another
// domain when one does not answer; but one that changes something reaches the panel at most once.
//
// Errors are written for users. Kind "auth" means that there is no token or that the panel refused it.
class API {
 public:
  API(const tenant::Config& tenant, netx::Stack& stack, Domains& domains, std::function<std::string()> token);

  // Without the token.
  Result<LoginResult> Login(const Context& ctx, std::string_view email, std::string_view password);
  Result<LoginResult> Register(const Context& ctx, std::string_view email, std::string_view password,
                               std::string_view emailCode, std::string_view inviteCode);
  Result<> SendEmailCode(const Context& ctx, std::string_view email);
  Result<> ResetPassword(const Context& ctx, std::string_view email, std::string_view emailCode,
                         std::string_view password);
  Result<panel::GuestConfig> GuestConfig(const Context& ctx);

  Result<panel::UserInfo> UserInfo(const Context& ctx);
  Result<SubscribeInfo> Subscribe(const Context& ctx);
  Result<> ChangePassword(const Context& ctx, std::string_view oldPassword, std::string_view newPassword);
  Result<> ResetSecurity(const Context& ctx);

  Result<std::vector<Plan>> Plans(const Context& ctx);
  Result<Plan> PlanByID(const Context& ctx, int64_t id);
  Result<std::vector<PaymentMethod>> PaymentMethods(const Context& ctx);
  Result<Coupon> CheckCoupon(const Context& ctx, std::string_view code, int64_t plan);
  Result<json::Value> SaveOrder(const Context& ctx, int64_t plan, std::string_view period,
                                std::string_view coupon);
  // Answers the trade number.
  Result<std::string> SaveDeposit(const Context& ctx, int64_t cents);
  Result<std::vector<Order>> Orders(const Context& ctx);
  Result<Order> OrderDetail(const Context& ctx, std::string_view tradeNo);
  Result<int64_t> OrderStatus(const Context& ctx, std::string_view tradeNo);
  Result<> CancelOrder(const Context& ctx, std::string_view tradeNo);
  Result<CheckoutAnswer> Checkout(const Context& ctx, std::string_view tradeNo, int64_t method);

  Result<GiftCardAnswer> GiftCardCheck(const Context& ctx, std::string_view code);
  Result<json::Value> RedeemGiftCard(const Context& ctx, std::string_view code);
  Result<InviteInfo> Invite(const Context& ctx);
  Result<> CreateInviteCode(const Context& ctx);
  Result<std::vector<CommissionLog>> CommissionLogs(const Context& ctx);
  Result<panel::CommConfig> CommConfig(const Context& ctx);
  Result<> TransferCommission(const Context& ctx, int64_t cents);
  Result<> Withdraw(const Context& ctx, std::string_view method, std::string_view account);
  Result<std::vector<panel::TrafficLog>> TrafficLog(const Context& ctx);

  Result<std::vector<Notice>> Notices(const Context& ctx);
  Result<std::vector<panel::Ticket>> Tickets(const Context& ctx);
  Result<panel::Ticket> Ticket(const Context& ctx, int64_t id);
  Result<> CreateTicket(const Context& ctx, std::string_view subject, int64_t level,
                        std::string_view message);
  Result<> ReplyTicket(const Context& ctx, int64_t id, std::string_view message);
  Result<> CloseTicket(const Context& ctx, int64_t id);

 private:
  // A pair whose value is empty is not sent.
  using Pairs = std::initializer_list<std::pair<std::string_view, std::string_view>>;

  // Each gives the whole JSON answer. The token goes with every path below "user/".
  Result<json::Value> get(const Context& ctx, std::string_view path, Pairs query = {});
  Result<json::Value> post(const Context& ctx, std::string_view path, Pairs form);
  Result<json::Value> request(const Context& ctx, std::string_view method, std::string_view path,
                              Pairs pairs);

  const tenant::Config& tenant_;
  netx::Stack& stack_;
  Domains& domains_;
  std::function<std::string()> token_;
};

}  // namespace fenwa::panel
