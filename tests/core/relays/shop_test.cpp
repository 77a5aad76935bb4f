/*
 * Drives the shop relays against the sandbox panel and compares their answers, mostly as whole
 * JSON texts, so an added or missing field fails too. An order goes from coupon to placing,
 * checkout, payment and status, with its trade_no linking the steps. Amounts are in cents.
 * NodeFetches counts from its previous reading, so each check of it covers the steps since the
 * last one. Set changes the sandbox's data, Answer replaces a whole reply and Inject plants a
 * fault; changes under config/ need RefreshRemote before the core sees them.
 */
#include "relay_fixture.h"

namespace fenwa::testing {
namespace {

using namespace protocol;

using Shop = RelayTest;
using ShopOnEitherPanel = EitherPanelTest;
INSTANTIATE_TEST_SUITE_P(, ShopOnEitherPanel, kPanelTypes, PanelTypeName);

TEST_P(ShopOnEitherPanel, SellsAPlanFromCouponToPayment) {
  EXPECT_EQ(Text(Call(kShopPaymentMethods).at(1)),
            R"({"id":2,"name":"微信支付","fee_percent":0.6,"fee_fixed":0})");
  EXPECT_EQ(Refusal(kShopCoupon, {{"code", "PRO10"}, {"plan_id", 1}}), "该订阅无法使用此优惠码");
  // The code is trimmed before it is sent, and the value 1000 is the 10 yuan of the name.
  EXPECT_EQ(Text(Call(kShopCoupon, {{"code", " PRO10 "}, {"plan_id", 3}})),
            R"({"name":"专业版立减 10 元","code":"PRO10","type":1,"value":1000})");

  const auto placed = Call(kShopOrder, {{"plan_id", 3}, {"period", "month_price"}, {"coupon", " PRO10 "}});
  EXPECT_EQ(placed.as_object().size(), 1);
  const std::string tradeNo(placed.at("trade_no").as_string());
  const std::string query = "trade_no=" + tradeNo;
  EXPECT_EQ(Text(Call(kOrdersCheckout, {{"trade_no", tradeNo}, {"method", 2}})),
            fmt::format(R"({{"paid":false,"url":"{}/pay?{}"}})", sandbox.Info().Website, query));
  EXPECT_EQ(Text(Call(kOrdersStatus, {}, query)), R"({"status":0})");
  // An order that is placed but unpaid changes nothing about the subscription, so the nodes are
  // not fetched again.
  EXPECT_EQ(NodeFetches(), 0);

  sandbox.Pay(tradeNo);
  EXPECT_EQ(Text(Call(kOrdersStatus, {}, query)), R"({"status":3})");
  // Nothing tells the core of the payment. It learns of it from this status query, and that is
  // what triggers the fetch.
  EXPECT_EQ(NodeFetches(), 1);
  // A fixed time lets the whole detail be compared as text.
  sandbox.Set("user/orders/0/created_at", "7");
  // The handling fee is 0.6 percent of the total of 2550, which is 15.3 and comes out as 15.
  EXPECT_EQ(
      Text(Call(kOrdersDetail, {}, query)),
      fmt::format(
          R"({{"trade_no":"{}","plan_name":"专业版","period":"month_price","period_label":"月付","total":2550,)"
          R"("discount":1000,"balance":1250,"surplus":0,"handling":15,"refund":0,"status":3,)"
          R"("created_at":7,"bonus":0,"get_amount":0}})",
          tradeNo));
  EXPECT_EQ(Call(kAccount).at("plan_name"), "专业版");
}

TEST_P(ShopOnEitherPanel, CancelsAnOrderOrPaysItFromTheBalance) {
  const json::Object cheap{{"plan_id", 1}, {"period", "month_price"}, {"coupon", ""}};
  const auto cancelled = Call(kShopOrder, cheap).as_object();
  // An empty coupon is left out of the request altogether.
  EXPECT_EQ(LastParams("user/order/save"), (Params{{"plan_id", "1"}, {"period", "month_price"}}));
  // The answer to an order holds just its trade_no and so serves as the body of the next call.
  Call(kOrdersCancel, cancelled);
  EXPECT_EQ(
      Call(kOrdersStatus, {}, "trade_no=" + std::string(cancelled.at("trade_no").as_string())).at("status"),
      2);
  EXPECT_EQ(NodeFetches(), 0);

  // No payment method is given. The balance covers the order, so checkout itself reports it paid,
  // without a page to open, and fetches the nodes at once.
  EXPECT_EQ(Text(Call(kOrdersCheckout, Call(kShopOrder, cheap).as_object())), R"({"paid":true})");
  EXPECT_EQ(NodeFetches(), 1);
}

TEST_F(Shop, ListsTheVisiblePlans) {
  // The three plans cover a hidden one, numbers sent as text or fractions, and values out of
  // range. So 1.5 becomes 2, "900" becomes 900 and 1e30 ends at the largest 64-bit integer.
  // Periods follow a fixed order, month before year, and a price of 0 still counts as a price
  // while an absent one drops the period.
  sandbox.Answer("user/plan/fetch",
                 R"([{"id":9,"show":0},{"id":"2","name":"A","content":"x<br>y","transfer_enable":1.5,
      "device_limit":3,"year_price":"900","month_price":0,"capacity_limit":0,"reset_traffic_method":4},
      {"id":1e30,"renew":0,"capacity_limit":-1}])");
  EXPECT_EQ(
      Text(Call(kShopPlans)),
      R"([{"id":2,"name":"A","features":["x","y"],"content":"x<br>y","traffic_gb":2,"devices":3,"periods":[)"
      R"({"key":"month_price","label":"月付","amount":0},{"key":"year_price","label":"年付","amount":900}],)"
      R"("renew":true,"current":true,"reset_method":4,"sold_out":false},)"
      R"({"id":9223372036854775807,"name":"","features":null,"content":"","traffic_gb":0,"devices":0,)"
      R"("periods":null,"renew":false,"current":false,"reset_method":0,"sold_out":true}])");
  EXPECT_EQ(sandbox.Received("user/plan/fetch").size(), 1);

  // The subscription tells which plan is current. Losing it costs that mark, not the list.
  sandbox.Inject({.Path = "user/getSubscribe", .Status = 500, .Body = "{}"});
  EXPECT_EQ(Call(kShopPlans).at(0).at("current"), false);
  sandbox.Answer("user/plan/fetch", R"([{"id":9,"show":0}])");
  EXPECT_EQ(Text(Call(kShopPlans)), "null");
}

TEST_P(ShopOnEitherPanel, OffersAHiddenPlanOnlyToTheUserWhoCanRenewIt) {
  // The path counts from zero, so plans/5 is the plan with id 6. It is sold out by its
  // capacity_limit, yet the user who has it still gets it, ahead of plan 1.
  sandbox.Set("user/plan_id", "6");
  sandbox.Set("plans/5/capacity_limit", "-1");
  sandbox.Set("plans/5/reset_price", "100");
  EXPECT_THAT(
      Text(Call(kShopPlans).at(0)),
      AllOf(StartsWith(R"({"id":6,)"),
            EndsWith(R"("renew":true,"current":true,"reset_method":1,"sold_out":false,"hidden":true})")));

  // Each change alone must hide the plan, so the old value is put back after each. Without
  // month_price the reset_price of 100 remains, and that does not keep the plan listed.
  for (const auto& [path, value] :
       Params{{"plans/5/renew", "0"}, {"plans/5/month_price", "null"}, {"user/expired_at", "1"}}) {
    const std::string before = sandbox.Get(path);
    sandbox.Set(path, value);
    EXPECT_EQ(Call(kShopPlans).at(0).at("id"), 1) << path;
    sandbox.Set(path, before);
  }
}

TEST_F(Shop, ReadsEveryFormOfAnOrderAnswer) {
  const json::Object order{{"plan_id", 2}, {"period", "reset_price"}};
  // A bare reset_direct is no proof of a reset: the last form lacks new_expired_at and has a
  // number for its trade_no.
  for (const char* data :
       {R"("")", "true", R"({"reset_direct":2})", R"({"reset_direct":true,"trade_no":5})"}) {
    sandbox.Answer("user/order/save", data);
    EXPECT_EQ(Refusal(kShopOrder, order), "无法识别的下单结果") << data;
  }
  sandbox.Answer("user/order/save", R"({"reset_direct":0,"trade_no":"T"})");
  EXPECT_EQ(Text(Call(kShopOrder, order)), R"({"trade_no":"T"})");
  EXPECT_EQ(NodeFetches(), 0);

  // The three spellings of true all mean that the traffic was reset at once, with no order to pay,
  // so the nodes are fetched each time.
  for (const char* direct : {"true", "1", R"("1")"}) {
    sandbox.Answer("user/order/save", fmt::format(R"({{"reset_direct":{},"new_expired_at":"77"}})", direct));
    EXPECT_EQ(Text(Call(kShopOrder, order)), R"({"reset_direct":true,"new_expired_at":77})");
    EXPECT_EQ(NodeFetches(), 1);
  }
}

TEST_F(Shop, LabelsOrders) {
  // A deposit takes its own label even when the panel names a plan, and an unknown period gets an
  // empty label.
  sandbox.Answer("user/order/fetch",
                 R"([{"period":"deposit","plan":{"name":"x"}},{"period":"half_year"},{"period":"weekly"}])");
  const auto orders = Call(kOrders);
  EXPECT_EQ(Column(orders, "plan_name"), R"(["余额充值","",""])");
  EXPECT_EQ(Column(orders, "period_label"), R"(["充值","半年付",""])");
  sandbox.Answer("user/order/fetch", "[]");
  EXPECT_EQ(Text(Call(kOrders)), "[]");
}

TEST_F(Shop, OpensOnlyWebPagesAndKeepsThePanelHostFromThePaymentService) {
  sandbox.Inject({.Path = "user/order/checkout", .Body = R"({"type":0,"data":"weixin://pay"})"});
  // Each call runs a new checkout, which is refused for its address, and answers the Referer that
  // the panel received with it.
  const auto referer = [&] {
    EXPECT_EQ(Refusal(kOrdersCheckout, {{"trade_no", "T"}}), "支付方式返回了无法打开的地址，请更换支付方式");
    return sandbox.Received("user/order/checkout").back().Headers["referer"];
  };
  sandbox.Set("guest/app_url", R"(" https://shop.test:8443/path ")");
  // The Referer keeps scheme, host and port and drops the path.
  EXPECT_EQ(referer(), "https://shop.test:8443/");
  sandbox.Set("guest/app_url", R"("https://127.0.0.1:1")");
  EXPECT_EQ(referer(), sandbox.Info().Website + "/");
  sandbox.Set("config/website", R"("ftp://files.test")");
  RefreshRemote();
  // With neither address usable the Referer stays empty and does not fall back to the panel's
  // address.
  EXPECT_EQ(referer(), "");
}

}  // namespace
}  // namespace fenwa::testing
