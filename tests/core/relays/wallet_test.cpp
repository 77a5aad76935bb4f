/*
 * Covers money that is not spent on a plan: deposits, gift cards, commission and its payout, with
 * the traffic log as a further listing. The two panel types differ in what they offer, so some
 * tests branch on Xboard and expect a refusal or a reduced answer from the core itself. Sandbox
 * data is set before a relay is called, and the requests it received show what was passed on and
 * what was stopped before the panel.
 */
#include "relay_fixture.h"

namespace fenwa::testing {
namespace {

using namespace protocol;

using Wallet = RelayTest;
using WalletOnEitherPanel = EitherPanelTest;
INSTANTIATE_TEST_SUITE_P(, WalletOnEitherPanel, kPanelTypes, PanelTypeName);

TEST_P(WalletOnEitherPanel, TakesDepositsWithinBoundsWhereThePanelOffersThem) {
  // These lie just outside the bounds; 100'000'000 is the largest amount accepted and is paid
  // below. Xboard refuses deposits whatever the amount.
  for (const int amount : {0, 100'000'001}) {
    EXPECT_EQ(Refusal(kShopDeposit, {{"amount", amount}}),
              Xboard() ? "服务商未开放余额充值" : "请输入大于 0 的金额，最多保留两位小数。");
  }
  EXPECT_THAT(sandbox.Received("user/order/save"), IsEmpty());
  if (Xboard()) return;

  sandbox.Pay(Call(kShopDeposit, {{"amount", 100'000'000}}).at("trade_no").as_string());
  const auto order = Call(kOrders).at(0);
  // The bonus is a tenth of the deposit, so 100'000'000 brings 110'000'000 in all.
  EXPECT_EQ(order.at("bonus"), 10'000'000);
  EXPECT_EQ(order.at("get_amount"), 110'000'000);
  // An empty order number cannot be paid, so it counts as a failure although the panel reported
  // none.
  sandbox.Answer("user/order/save", R"("")");
  EXPECT_EQ(Refusal(kShopDeposit, {{"amount", 1}}), "创建充值订单失败");
}

TEST_P(WalletOnEitherPanel, PreviewsAndRedeemsAGiftCard) {
  sandbox.Set("gift_cards/1/expires_at", "99");
  const json::Object card{{"code", " GIFT-PLAN "}};
  // Both panel types answer these fields with zeros. The plan days follow separately, since they
  // differ.
  const std::string none =
      R"("balance":0,"traffic_bytes":0,"expire_days":0,"device_limit":0,"reset_traffic":false)";
  if (Xboard()) {
    EXPECT_EQ(
        Text(Call(kGiftCheck, card)),
        R"({"supported":true,"name":"专业版体验卡","description":"免费体验专业版 30 天。","type_name":"套餐礼品卡",)"
        R"("mystery":false,"expires_at":99,"rewards":{)" +
            none + R"(,"plan_name":"专业版","plan_days":30},"can_redeem":true})");
    EXPECT_EQ(Text(Call(kGiftRedeem, card)),
              R"({"name":"专业版体验卡","rewards":{)" + none + R"(,"plan_days":30},"message":"兑换成功！"})");
    // A used card is still described by the preview, with the reason why it cannot be redeemed.
    EXPECT_THAT(Text(Call(kGiftCheck, card)), EndsWith(R"("can_redeem":false,"reason":"该礼品卡已被使用"})"));
  } else {
    // This panel has no preview. The core says so without asking it and leaves can_redeem true, so
    // that the user can still try.
    EXPECT_EQ(
        Text(Call(kGiftCheck, card)),
        R"({"supported":false,"name":"","description":"","type_name":"","mystery":false,"expires_at":0,"rewards":{)" +
            none + R"(,"plan_days":0},"can_redeem":true})");
    EXPECT_THAT(sandbox.Received("user/*"), IsEmpty());
    EXPECT_EQ(Text(Call(kGiftRedeem, card)), R"({"rewards":{)" + none + R"(,"plan_days":0}})");
  }
  // The previews fetch no nodes, whereas redeeming does, as it may change the plan.
  EXPECT_EQ(NodeFetches(), 1);
  EXPECT_EQ(Refusal(kGiftRedeem, card), "该礼品卡已被使用");
}

TEST_P(WalletOnEitherPanel, InvitesAndPaysOutCommission) {
  // The fractional 99.5 has to come out as 100 in the log below.
  sandbox.Set("user/commissions", R"([{"order_amount":500,"get_amount":99.5,"created_at":7}])");
  EXPECT_EQ(
      Text(Call(kInvite)),
      fmt::format(
          R"({{"code":"Fw8K2mQx","link":"{}/#/register?code=Fw8K2mQx","registered":7,"valid":100,"pending":1360,)"
          R"("rate":20,"available":8640,"logs":[{{"order_amount":500,"get_amount":100,"created_at":7}}],)"
          R"("withdraw_open":true,"withdraw_methods":["支付宝","USDT"]}})",
          sandbox.Info().Website));

  EXPECT_EQ(Refusal(kInviteTransfer, {{"amount", 0}}), "请输入转入金额");
  EXPECT_EQ(Refusal(kInviteWithdraw, {{"method", "USDT"}, {"account", " \n"}}), "请输入提现账号");
  Call(kInviteTransfer, {{"amount", 640}});
  // The 640 moved from commission joins an opening balance of 1250.
  EXPECT_EQ(Call(kAccount).at("balance"), 1890);
  Call(kInviteWithdraw, {{"method", "USDT"}, {"account", " T&1 "}});
  // The account is trimmed, and its ampersand must arrive as part of the value instead of
  // splitting the form.
  EXPECT_EQ(LastParams("user/ticket/withdraw"),
            (Params{{"withdraw_method", "USDT"}, {"withdraw_account", "T&1"}}));

  // With no code there is nothing to link to, so the link stays empty until one is created. The
  // two slashes that end the domain must not be doubled into the path.
  sandbox.Set("user/invite_codes", "[]");
  sandbox.Set("commission/withdraw_close", "1");
  sandbox.Set("config/invite_domain", R"("https://join.test//")");
  RefreshRemote();
  EXPECT_EQ(Call(kInvite).at("link"), "");
  Call(kInviteCode);
  const auto invite = Call(kInvite);
  EXPECT_THAT(Text(invite.at("link")), StartsWith(R"("https://join.test/#/register?code=)"));
  EXPECT_EQ(invite.at("withdraw_open"), false);
}

TEST_F(Wallet, AnswersTheInvitationWhenOnlyItsFirstReadWorks) {
  sandbox.Inject({.Path = "*", .Status = 500, .Body = "{}"});
  // The answer for this one path wins over the fault planted for all others. The stat list is
  // short, so its missing entries, rate and available, read as 0.
  sandbox.Answer("user/invite/fetch", R"({"codes":[{"code":"C"}],"stat":[1,2,3]})");
  EXPECT_EQ(Text(Call(kInvite)),
            fmt::format(
                R"({{"code":"C","link":"{}/#/register?code=C","registered":1,"valid":2,"pending":3,"rate":0,)"
                R"("available":0,"logs":[],"withdraw_open":false,"withdraw_methods":null}})",
                sandbox.Info().Website));
}

TEST_F(Wallet, SumsTrafficByLocalDay) {
  // 1767283200 is midnight of 2026-01-02 in the core's time zone.
  sandbox.Set("user/traffic",
              R"([{"u":1,"d":9e18,"record_at":1767283200},{"u":5,"d":6,"record_at":1767283199},
                                  {"u":"2","d":9e18,"record_at":1767369599},{"record_at":1e300}])");
  // Days come newest first. 1767369599 is the last second of 2026-01-02, so it joins the first
  // record: 1 and "2" make 3 up, while 9e18 twice exceeds a 64-bit integer and stops at its
  // maximum. 1767283199 is one second before midnight and falls on the day before. A time of 1e300
  // is held at the last day of the year 9999.
  EXPECT_EQ(Text(Call(kTrafficLog)), R"([{"date":"9999-12-31","up":0,"down":0},)"
                                     R"({"date":"2026-01-02","up":3,"down":9223372036854775807},)"
                                     R"({"date":"2026-01-01","up":5,"down":6}])");
}

}  // namespace
}  // namespace fenwa::testing
