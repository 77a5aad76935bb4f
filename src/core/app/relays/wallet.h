#pragma once

#include <string_view>
#include <vector>

#include "core/app/relays/gift_card.h"
#include "core/app/relays/node_refresh.h"
#include "core/app/relays/shop_records.h"
#include "core/app/relays/wallet_records.h"
#include "core/app/session.h"
#include "core/panel/api.h"
#include "core/panel/remote.h"

namespace fenwa::app {

// The balance, gift cards, invitations with their commission, and the traffic history. Amounts are cents.
class Wallet {
 public:
  Wallet(const tenant::Config& tenant, panel::API& api, panel::Remote& remote, Session& session,
         NodeRefresh nodes)
      : tenant_(tenant), api_(api), remote_(remote), session_(session), nodes_(std::move(nodes)) {}

  // Places an order, which is then paid like any other.
  Result<OrderResult> Deposit(const Context& ctx, int64_t amount);
  Result<GiftPreview> GiftCardCheck(const Context& ctx, std::string_view code);
  Result<GiftResult> RedeemGiftCard(const Context& ctx, std::string_view code);

  Result<InviteView> Invite(const Context& ctx);
  Result<> CreateInviteCode(const Context& ctx);
  Result<> TransferCommission(const Context& ctx, int64_t amount);
  Result<> Withdraw(const Context& ctx, std::string_view method, std::string_view account);

  // One entry for each day, the latest first.
  Result<std::vector<DayTraffic>> TrafficLog(const Context& ctx);

 private:
  Result<InviteView> readInvite(const Context& ctx);
  std::string inviteLink(const Context& ctx, const std::string& code);

  const tenant::Config& tenant_;
  panel::API& api_;
  panel::Remote& remote_;
  Session& session_;
  const NodeRefresh nodes_;
};

}  // namespace fenwa::app
