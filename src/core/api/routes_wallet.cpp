#include "core/api/cached.h"
#include "core/api/routes.h"

namespace fenwa::api {
namespace {

using app::CachedAnswer;

struct Amount {
  int64_t Cents = 0;

  void Describe(auto& field) { field("amount", Cents); }
};

struct GiftCard {
  std::string Code;

  void Describe(auto& field) { field("code", Code); }
};

struct Withdrawal {
  std::string Method;
  std::string Account;

  void Describe(auto& field) {
    field("method", Method);
    field("account", Account);
  }
};

}  // namespace

void AddWalletRoutes(RouteTable& routes) {
  routes.Add<Amount>(protocol::kShopDeposit, [](const Call& call, const Amount& amount) {
    return call.App.wallet().Deposit(call.Ctx, amount.Cents);
  });
  routes.Add<GiftCard>(protocol::kGiftCheck, [](const Call& call, const GiftCard& card) {
    return call.App.wallet().GiftCardCheck(call.Ctx, card.Code);
  });
  routes.Add<GiftCard>(protocol::kGiftRedeem, [](const Call& call, const GiftCard& card) {
    return call.App.wallet().RedeemGiftCard(call.Ctx, card.Code);
  });

  routes.Add(protocol::kInvite, Cacheable(CachedAnswer::Invite, [](const Call& call) {
               return call.App.wallet().Invite(call.Ctx);
             }));
  routes.Add(protocol::kInviteCode,
             [](const Call& call) { return call.App.wallet().CreateInviteCode(call.Ctx); });
  routes.Add<Amount>(protocol::kInviteTransfer, [](const Call& call, const Amount& amount) {
    return call.App.wallet().TransferCommission(call.Ctx, amount.Cents);
  });
  routes.Add<Withdrawal>(protocol::kInviteWithdraw, [](const Call& call, const Withdrawal& to) {
    return call.App.wallet().Withdraw(call.Ctx, to.Method, to.Account);
  });
  routes.Add(protocol::kTrafficLog, Cacheable(CachedAnswer::TrafficLog, [](const Call& call) {
               return call.App.wallet().TrafficLog(call.Ctx);
             }));
}

}  // namespace fenwa::api
