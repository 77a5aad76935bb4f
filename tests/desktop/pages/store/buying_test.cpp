/*
 * Checks buying from price to payment: the arithmetic of a quote, the plan cards, the checkout
 * with its coupon and payment method, renewals, and the shortcuts on the home page. Tests script
 * the shop's answers, click through the pages and compare the order and checkout requests that
 * went out. Held answers stage replies that come after the user has moved on. Amounts are whole
 * hundredths, so 2500 is shown as ¥25.00.
 */
#include <limits>

#include "desktop/i18n/format.h"
#include "desktop/pages/store/quote.h"
#include "store_test.h"

namespace fenwa::desktop {
namespace {

// Being the current plan, this one is ordered without the question about replacing a plan. The
// markup in its name and the reset period are there to be filtered out by the pages.
const StorePlan kPlan{
    .id = 3,
    .name = "<b>Pro</b>",
    .periods = {{kResetPeriod, "重置", 1}, {"month", "月付", 1990}, {"year", "年付", 19900}},
    .current = true};

TEST(Quote, TakesOffTheCouponThenTheBalanceAndSaturates) {
  constexpr qint64 kMost = std::numeric_limits<qint64>::max();
  const auto quoted = [](qint64 price, std::optional<Coupon> coupon, qint64 balance) {
    const Quote quote(price, coupon, balance);
    return std::tuple(quote.discount, quote.balanceUsed, quote.due);
  };
  EXPECT_EQ(quoted(1990, {}, 500), std::tuple(0, 500, 1490));
  // A fixed coupon is cut to the price, 3000 to 1990, which leaves nothing for the balance to pay.
  EXPECT_EQ(quoted(1990, Coupon{.value = 3000}, 500), std::tuple(1990, 0, 0));
  // Type 2 is a percentage, rounded down: 15% of 1999 is 299.85, so 299 comes off, and the balance
  // covers the remaining 1700.
  EXPECT_EQ(quoted(1999, Coupon{.type = 2, .value = 15}, 9999), std::tuple(299, 1700, 0));
  // A percentage above 100 is not cut to the price as a fixed coupon is: the discount reads 1500,
  // while the amount due stops at 0.
  EXPECT_EQ(quoted(1000, Coupon{.type = 2, .value = 150}, 500), std::tuple(1500, 0, 0));
  // The product of price and percentage would overflow. It is held at the largest value before the
  // division by 100.
  EXPECT_EQ(quoted(1000, Coupon{.type = 2, .value = kMost}, 0), std::tuple(kMost / 100, 0, 0));
  // Taking off a negative discount would exceed the range, so the amount due stays at the largest
  // value.
  EXPECT_EQ(quoted(kMost, Coupon{.value = -kMost}, -1), std::tuple(-kMost, -1, kMost));
  // All 19 digits must survive, which they would not on the way through a double.
  EXPECT_EQ(Format::money(kMost), "¥92233720368547758.07");
}

TEST_F(StoreTest, PlanCardsOfferWhatCanBeBought) {
  const QByteArray monthly = R"("periods": [{"key": "month", "label": "月付", "amount": 1200}])";
  // A shows its traffic and devices instead of its content, B its content instead of its lone
  // feature, and C the first eight of nine features. B is hidden but may be renewed, C is current
  // but may not, and E has just a reset period, which is not for sale here.
  core.Answer(kShopPlans, R"([
    {"id": 1, "name": "A", "traffic_gb": 100, "devices": 3, "content": "<p>unused</p>", )" +
                              monthly + R"(},
    {"id": 2, "name": "B", "current": true, "renew": true, "hidden": true, "features": ["x"], "content": "<p>html</p>", )" +
                              monthly + R"(},
    {"id": 3, "name": "C", "current": true, "features": ["1", "2", "3", "4", "5", "6", "7", "8", "9"], )" +
                              monthly + R"(},
    {"id": 4, "name": "D", "sold_out": true, )" +
                              monthly + R"(},
    {"id": 5, "name": "E", "periods": [{"key": "reset_price", "amount": 1}]}])");
  StartAt(Page::store);
  const std::pair<QString, bool> expected[] = {{"A 流量 100 GB 同时在线 3 台设备 ¥12 / 月付 选择套餐", true},
                                               {"B 当前套餐 已停售，仅支持续费 html ¥12 / 月付 续费", true},
                                               {"C 当前套餐 1 2 3 4 5 6 7 8 ¥12 / 月付 不可续费", false},
                                               {"D ¥12 / 月付 已售罄", false},
                                               {"E 暂不可购买 选择套餐", false}};
  for (int id = 1; const auto& [text, enabled] : expected) {
    EXPECT_EQ(TextOf(QString("plan-%1").arg(id)).simplified(), text);
    // The number moves on in this second check, so the card's text has to be compared first.
    EXPECT_EQ(IsEnabled(QString("buy-%1").arg(id++)), enabled);
  }
  Click("buy-1");
  EXPECT_TRUE(isAt<to::Checkout>());
}

TEST_F(StoreTest, TheStoreShowsAFailureOnlyWithoutPlansAndReloadsWhenTheyAreForgotten) {
  core.Refuse(kShopPlans, "面板维护中");
  StartAt(Page::store);
  EXPECT_TRUE(Shows("套餐加载失败") && Shows("面板维护中"));
  core.Answer(kShopPlans, R"([{"id": 1}])");
  Click("重试");
  EXPECT_TRUE(Has("plan-1"));

  core.Answer(kShopPlans, R"([{"id": 2}])");
  // Forgetting the list while the page is open makes it load again without a click.
  model.memo().forget(listing::kPlans);
  EXPECT_TRUE(Has("plan-2"));

  // With plans on the page a failed reload leaves them standing. The four requests are two
  // failures and two successes.
  core.Refuse(kShopPlans, "面板维护中");
  model.memo().forget(listing::kPlans);
  EXPECT_TRUE(Has("plan-2"));
  EXPECT_EQ(core.Count(kShopPlans), 4U);
}

TEST_F(StoreTest, TheCheckedCouponGoesWithTheOrderEvenWhenTheAnswerOmitsIt) {
  // The answer names no code, so the page has to keep the one that was typed, without the blank
  // and the tab.
  core.Answer(kShopCoupon, R"({"type": 2, "value": 10})");
  StartAt(to::Checkout{kPlan});
  EXPECT_FALSE(Has("period-reset_price"));
  Type("coupon", " TEN\t");
  Click("applyCoupon");
  EXPECT_EQ(TextOf("couponState"), "已使用优惠码：TEN");
  // 10% of 1990 is 199, which leaves 1791. The balance pays 1250 of that, and 541 is due.
  EXPECT_EQ(TextOf("discount") + TextOf("balance") + TextOf("due"), "− ¥1.99− ¥12.50¥5.41");

  // A coupon is checked for one period, so changing the period drops the result and it has to be
  // applied again.
  Click("period-year");
  EXPECT_FALSE(Has("couponState") || Has("discount"));
  Click("applyCoupon");
  // Text typed after the check does not count: the order carries the code that was checked.
  Type("coupon", "typed later");
  Click("method-5");
  Click("placeOrder");
  EXPECT_EQ(core.LastBody(kShopOrder), JsonObject(R"({"plan_id": 3, "period": "year", "coupon": "TEN"})"));
  EXPECT_EQ(core.LastBody(kOrdersCheckout), JsonObject(R"({"trade_no": "T1", "method": 5})"));
  EXPECT_EQ(model.navigation().stack().size(), 1);
}

TEST_F(StoreTest, NoOrderGoesOutWhileACouponIsBeingChecked) {
  core.Answer(kShopCoupon, R"({"type": 2, "value": 10})");
  core.Hold(kShopCoupon);
  StartAt(to::Checkout{kPlan});
  Type("coupon", "TEN");
  Click("applyCoupon");
  EXPECT_EQ(core.Count(kShopCoupon), 1U);
  EXPECT_FALSE(IsEnabled("placeOrder"));
  EXPECT_FALSE(IsEnabled("applyCoupon"));
  // Return in the coupon field would start a second check, so it has to be ignored while the first
  // is open.
  Press(Qt::Key_Return);
  EXPECT_EQ(core.Count(kShopCoupon), 1U);
  core.Release(kShopCoupon);
  EXPECT_TRUE(IsEnabled("placeOrder"));
  Click("placeOrder");
  EXPECT_EQ(core.LastBody(kShopOrder)["coupon"], "TEN");
}

TEST_F(StoreTest, WithoutAMethodOnlyACoveredOrderCanBePlaced) {
  core.Refuse(kShopPaymentMethods, "超时");
  core.Answer(kShopCoupon, R"({"value": 1000, "name": "十元券"})");
  StartAt(to::Checkout{kPlan});
  EXPECT_EQ(TextOf("error"), "支付方式加载失败：超时");
  EXPECT_FALSE(IsEnabled("placeOrder"));
  // The price of 1990 less the coupon's 1000 leaves 990, which the balance of 1250 covers. With
  // nothing due, no payment method is needed.
  Type("coupon", "A");
  Press(Qt::Key_Return);
  EXPECT_TRUE(IsEnabled("placeOrder"));

  // The refused check also takes back the earlier discount. An amount is due again, and without a
  // method the button goes dead.
  core.Refuse(kShopCoupon, "优惠码已过期");
  Click("applyCoupon");
  EXPECT_EQ(TextOf("couponState"), "优惠码已过期");
  EXPECT_FALSE(IsEnabled("placeOrder"));
}

TEST_F(StoreTest, AChangeOfPlanIsConfirmedAndARefusalStaysOnThePage) {
  StorePlan other = kPlan;
  // A plan that is not the current one would replace it, which is why a confirmation stands
  // between the button and the order.
  other.current = false;
  core.Refuse(kShopOrder, "有未支付的订单");
  StartAt(to::Checkout{other});
  Click("placeOrder");
  EXPECT_TRUE(Shows("新套餐「Pro」生效后，当前「标准版」将失效。"));
  EXPECT_EQ(core.Count(kShopOrder), 0U);
  Click("confirm");
  EXPECT_FALSE(HasDialog());
  EXPECT_EQ(TextOf("error"), "有未支付的订单");
  EXPECT_TRUE(IsEnabled("placeOrder"));
}

TEST_F(StoreTest, ALateOrderRefreshesButLeavesTheUserWhereTheyAre) {
  Start();
  // The first answer is an order still to be paid, the second a reset that takes effect at once.
  // Just the second counts as a change of plan, hence the single one at the end.
  for (const QByteArray answer : {R"({"trade_no": "T1"})", R"({"reset_direct": true})"}) {
    model.push(to::Checkout{kPlan});
    core.Answer(kShopOrder, answer);
    core.Hold(kShopOrder);
    Click("placeOrder");
    EXPECT_FALSE(IsEnabled("正在下单…"));
    // The user is already on another page when the answer comes. The order list is refreshed all
    // the same, but the page must not change.
    model.replace(to::OrderDetail{"T1"});
    const size_t refreshes = core.Count(kOrders);
    core.Release(kShopOrder);
    EXPECT_TRUE(isAt<to::OrderDetail>());
    EXPECT_GT(core.Count(kOrders), refreshes);
  }
  EXPECT_EQ(planChanges(), 1);
}

TEST_F(StoreTest, RenewingTwiceOpensOneCheckout) {
  core.Answer(kShopPlans,
              R"([{"id": 3, "current": true, "renew": true, "periods": [{"key": "month", "amount": 1}]}])");
  // Both clicks fall into the same wait for the plans, so a second checkout would show up as a
  // second page on the stack.
  core.Hold(kShopPlans);
  StartAt(Page::account);
  Click("renew");
  Click("renew");
  core.Release(kShopPlans);
  EXPECT_TRUE(isAt<to::Checkout>());
  EXPECT_EQ(model.navigation().stack().size(), 1);
}

TEST_F(StoreTest, ALateRenewalLeavesAUserWhoWentOnWhereTheyAre) {
  StartAt(Page::account);
  for (const bool refused : {false, true}) {
    if (refused) {
      core.Refuse(kShopPlans, "panel down");
    } else {
      core.Answer(
          kShopPlans,
          R"([{"id": 3, "current": true, "renew": true, "periods": [{"key": "month", "amount": 1}]}])");
    }
    core.Hold(kShopPlans);
    // The previous round ended on the settings page, so each round first returns to the account.
    Click("page-account");
    Click("renew");
    Click("page-settings");
    core.Release(kShopPlans);
    EXPECT_EQ(model.page(), Page::settings) << refused;
    EXPECT_FALSE(model.navigation().top()) << refused;
  }
}

TEST_F(StoreTest, TheHomePageOffersAResetAndAnUnpaidOrder) {
  core.Answer(kAccount, R"({"used": 90, "total": 100, "plan_id": 7, "reset_price": 2000})");
  core.Answer(kShopPlans, "[]");
  // T0 has status 3 and is passed over. T1 has no status and is treated as unpaid.
  core.Answer(
      kOrders,
      R"([{"trade_no": "T0", "status": 3}, {"trade_no": "T1", "plan_name": "<i>Pro</i>", "total": 2500}])");
  Start();
  EXPECT_EQ(Texts("pendingOrder").front(), "有一笔待支付订单 · Pro · ¥25.00");
  Click("pendingOrder");
  EXPECT_TRUE(isAt<to::Cashier>());
  // Opening the unpaid order leads to the cashier without starting a payment yet.
  EXPECT_EQ(core.Count(kOrdersCheckout), 0U);

  model.back();
  Click("resetTraffic");
  EXPECT_TRUE(Shows("重置费用 ¥20.00"));
  Click("confirm");
  // The reset is ordered for the account's own plan 7 although the shop lists no plans, and the
  // payment starts with method 4 without the user having picked one.
  EXPECT_EQ(core.LastBody(kShopOrder),
            JsonObject(R"({"plan_id": 7, "period": "reset_price", "coupon": ""})"));
  EXPECT_EQ(core.LastBody(kOrdersCheckout)["method"], 4);
}

}  // namespace
}  // namespace fenwa::desktop
