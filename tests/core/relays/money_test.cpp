#include <fmt/format.h>

#include "relay_fixture.h"

namespace fenwa::testing {
namespace {

using namespace protocol;

TEST_P(EitherPanel, BuysAPlanWithACouponAndFetchesTheNodesOncePaid) {
  EXPECT_EQ(core.Must(kShopCoupon, R"({"code": " WELCOME20 ", "plan_id": 3})").Body,
            R"({"name":"新用户八折","code":"WELCOME20","type":2,"value":20})");
  EXPECT_EQ(core.Must(kShopPaymentMethods).At("1"),
            R"({"id":2,"name":"微信支付","fee_percent":0.6,"fee_fixed":0})");
  const std::string trade =
      core.Must(kShopOrder, R"({"plan_id": 3, "period": "year_price", "coupon": "WELCOME20"})")
          .Text("trade_no");
  const Reply order = core.Must(kOrdersDetail, "trade_no=" + trade);
  EXPECT_EQ(order.Text("plan_name") + order.Text("period_label"), "专业版年付");
  EXPECT_EQ(order.At("discount"), "9360");

  const Reply checkout =
      core.Must(kOrdersCheckout, fmt::format(R"({{"trade_no": "{}", "method": 1}})", trade));
  EXPECT_EQ(checkout.At("paid"), "false");
  EXPECT_TRUE(checkout.Text("url").starts_with("http"));
  EXPECT_EQ(sandbox.Received("user/order/checkout").at(0).Headers["referer"], sandbox.Info().Website + "/");
  EXPECT_EQ(core.Must(kOrdersStatus, "trade_no=" + trade).Body, R"({"status":0})");
  EXPECT_TRUE(sandbox.Received("client/subscribe").empty());

  sandbox.Pay(trade);
  EXPECT_EQ(core.Must(kOrdersStatus, "trade_no=" + trade).Body, R"({"status":3})");
  EXPECT_TRUE(sandbox.AwaitReceived("client/subscribe"));
}

TEST_F(RelayTest, TheStoreHidesHiddenPlansExceptTheUsersOwn) {
  EXPECT_EQ(core.Must(kShopPlans).At("5"), "(absent)");
  EXPECT_EQ(core.Must(kShopPlans).At("4/sold_out"), "true");
  EXPECT_EQ(core.Must(kShopPlans).Text("1/features/2"), "解锁流媒体 & AI 服务");

  sandbox.Set("user/plan_id", "6");
  const Reply plans = core.Must(kShopPlans);
  EXPECT_EQ(plans.At("0/id") + plans.At("0/hidden") + plans.At("0/current"), "6truetrue");
  EXPECT_EQ(plans.At("0/periods"), R"([{"key":"month_price","label":"月付","amount":990}])");

  sandbox.Answer("user/plan/fetch", "[]");
  EXPECT_EQ(core.Must(kShopPlans).Body, "null");
}

// How an answer of the panel, good or odd, is passed on.
TEST_F(RelayTest, ReshapesWhatThePanelAnswers) {
  const struct {
    Route Call;
    std::string Endpoint, Panel, Expected;
  } cases[] = {
      {kShopOrder, "user/order/save", R"({"data": {"reset_direct": "1", "new_expired_at": "17"}})",
       R"({"reset_direct":true,"new_expired_at":17})"},
      {kShopOrder, "user/order/save", R"({"data": {"trade_no": "T"}})", R"({"trade_no":"T"})"},
      {kShopOrder, "user/order/save", R"({"data": ""})", R"({"error":"无法识别的下单结果","kind":""})"},
      {kOrdersCheckout, "user/order/checkout", R"({"type": -1, "data": true})", R"({"paid":true})"},
      {kOrdersCheckout, "user/order/checkout", R"({"type": 0, "data": "file:///x"})",
       R"({"error":"支付方式返回了无法打开的地址，请更换支付方式","kind":""})"},
      {kOrders, "user/order/fetch",
       R"({"data": [{"trade_no": "T", "period": "deposit", "total_amount": 1e30, "bounus": "2.5"}]})",
       R"([{"trade_no":"T","plan_name":"余额充值","period":"deposit","period_label":"充值","total":9223372036854775807,)"
       R"("discount":0,"balance":0,"surplus":0,"handling":0,"refund":0,"status":0,"created_at":0,"bonus":3,"get_amount":0}])"},
      {kGiftRedeem, "user/redeemgiftcard",
       R"({"data": {"rewards": {"balance": 1000.7, "expire_days": "6.5", "transfer_enable": 1e30}}})",
       R"({"rewards":{"balance":1000,"traffic_bytes":9223372036854775807,"expire_days":7,"device_limit":0,"reset_traffic":false,"plan_days":0}})"},
      {kTrafficLog, "user/stat/getTrafficLog",
       R"({"data": [{"u": 9e18, "d": 1, "record_at": 1767268800}, {"u": 9e18, "d": 2, "record_at": 1767268801}]})",
       R"([{"date":"2026-01-01","up":9223372036854775807,"down":3}])"},
  };
  for (const auto& [route, endpoint, panel, expected] : cases) {
    sandbox.Inject({.Path = endpoint, .Times = 1, .Body = panel});
    EXPECT_EQ(core.Call(route, route.Method == "POST" ? "{}" : "").Body, expected) << panel;
  }
}

TEST_F(RelayTest, MoneyMovesAtMostOnceWhenTheAnswerIsLost) {
  const std::tuple<Route, std::string, std::string> cases[] = {
      {kShopOrder, R"({"plan_id": 1, "period": "month_price"})", "user/order/save"},
      {kOrdersCheckout, R"({"trade_no": "T", "method": 1})", "user/order/checkout"},
      {kInviteTransfer, R"({"amount": 100})", "user/transfer"},
      {kInviteWithdraw, R"({"method": "USDT", "account": "x"})", "user/ticket/withdraw"},
  };
  for (const auto& [route, body, endpoint] : cases) {
    sandbox.Inject({.Path = endpoint, .Lose = true});
    EXPECT_EQ(core.Call(route, body).Status, 422) << endpoint;
    EXPECT_EQ(sandbox.Received(endpoint).size(), 1) << endpoint;
  }
}

TEST_F(RelayTest, RefusesIncompleteRequestsWithoutAskingThePanel) {
  EXPECT_EQ(Refusal(kShopDeposit, R"({"amount": 0})"), "请输入大于 0 的金额，最多保留两位小数。");
  EXPECT_EQ(Refusal(kShopDeposit, R"({"amount": 100000001})"), "请输入大于 0 的金额，最多保留两位小数。");
  EXPECT_EQ(Refusal(kInviteTransfer, R"({"amount": -1})"), "请输入转入金额");
  EXPECT_EQ(Refusal(kInviteWithdraw, R"({"method": "USDT", "account": " "})"), "请输入提现账号");
  EXPECT_EQ(Refusal(kTicketsCreate, R"({"subject": "s", "message": " "})"), "请填写主题和问题描述");
  EXPECT_EQ(Refusal(kTicketsReply, R"({"id": 3, "message": "\n"})"), "请输入回复内容");
  for (const SandboxRequest& request : sandbox.Received("user/*"))
    EXPECT_EQ(request.Method, "GET") << request.Path;
}

TEST_P(EitherPanel, TopsUpAndRedeemsAsFarAsThePanelOffersIt) {
  const Reply preview = core.Must(kGiftCheck, R"({"code": " GIFT-LUCKY "})");
  EXPECT_EQ(preview.At("can_redeem"), "true");
  if (IsXboard()) {
    EXPECT_EQ(preview.Text("name") + preview.At("mystery"), "幸运盲盒true");
    EXPECT_EQ(Refusal(kShopDeposit, R"({"amount": 500})"), "服务商未开放余额充值");
  } else {
    EXPECT_EQ(preview.At("supported"), "false");
    sandbox.Pay(core.Must(kShopDeposit, R"({"amount": 500})").Text("trade_no"));
  }
  core.Must(kGiftRedeem, R"({"code": "GIFT-LUCKY"})");
  EXPECT_TRUE(sandbox.AwaitReceived("client/subscribe"));
  EXPECT_EQ(core.Must(kAccount).At("balance"), std::to_string(1250 + 888 + (IsXboard() ? 0 : 500)));
}

TEST_P(EitherPanel, TheInvitationSurvivesItsSecondaryReads) {
  core.Must(kInviteTransfer, R"({"amount": 640})");
  const Reply invite = core.Must(kInvite);
  EXPECT_EQ(invite.Text("link"), sandbox.Info().Website + "/#/register?code=Fw8K2mQx");
  EXPECT_EQ(invite.At("available") + invite.At("withdraw_open"), "8000true");
  EXPECT_EQ(invite.At("logs/0/get_amount"), "1360");

  sandbox.Inject({.Path = "user/invite/details", .Status = 500});
  sandbox.Inject({.Path = "user/comm/config", .Status = 500});
  EXPECT_TRUE(
      core.Must(kInvite).Body.ends_with(R"("logs":[],"withdraw_open":false,"withdraw_methods":null})"));
}

}  // namespace
}  // namespace fenwa::testing
