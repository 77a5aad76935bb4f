/*
 * Plays the cashier from opening a payment to its result. A checkout answer either gives an
 * address, which goes to the browser and starts the status checks, or says that the order is paid.
 * Held answers let a test put a click, a page change or another answer between a request and its
 * result, so the order of Hold, action and Release matters. Most checks come down to how often
 * something was asked and where the user ends up.
 */
#include "store_test.h"

namespace fenwa::desktop {
namespace {

using PayingTest = StoreTest;

TEST_F(PayingTest, PaysUnaskedOnlyOnceEvenWhenCoveredAndUncovered) {
  // The second member of Cashier asks it to pay without a click.
  StartAt(to::Cashier{"T1", true});
  EXPECT_EQ(openedLinks, QStringList{"https://pay.test/T1"});
  EXPECT_EQ(TextOf("state") + TextOf("pay"), "等待付款结果重新打开支付 ¥19.90");
  Click("support");
  model.back();
  // Coming back rebuilds the state without the opened payment: the button offers to pay again, but
  // no second checkout is sent by itself.
  EXPECT_EQ(TextOf("pay"), "去支付 ¥19.90");
  EXPECT_EQ(core.Count(kOrdersCheckout), 1U);
}

TEST_F(PayingTest, AnAddressThatCannotBeOpenedLeavesItReady) {
  StartAt(to::Cashier{"T1"});
  // An answer without an address and one whose scheme is not for the web must end alike, with the
  // button ready for another try.
  for (const QByteArray answer : {"{}", R"({"url": "weixin://pay"})"}) {
    core.Answer(kOrdersCheckout, answer);
    Click("pay");
    EXPECT_EQ(Toast(), "支付方式返回了无法打开的地址，请更换支付方式");
    EXPECT_EQ(TextOf("state"), "等待付款");
  }
  // No payment page was opened, so the periodic checks must not have started.
  clock.Advance(20s);
  EXPECT_EQ(core.Count(kOrdersStatus), 0U);
}

TEST_F(PayingTest, AsksEveryTenSecondsForHalfAnHourAndThenOnlyByHand) {
  StartAt(to::Cashier{"T1", true});
  clock.Advance(9s);
  EXPECT_EQ(core.Count(kOrdersStatus), 0U);
  // The clock now stands at 1839 s. Checks at 10, 20 and so on up to 1800 s make 180; without the
  // limit those at 1810, 1820 and 1830 s would make 183.
  clock.Advance(1830s);
  EXPECT_EQ(core.Count(kOrdersStatus), 180U);
  EXPECT_EQ(TextOf("note"), "已在浏览器中打开支付页面，付款后回到这里即可。");

  core.Answer(kOrdersStatus, R"({"status": 5})");
  Click("check");
  EXPECT_EQ(Toast(), "尚未收到付款结果，请稍后再查询");
  core.Answer(kOrdersStatus, R"({"status": 2})");
  Click("check");
  EXPECT_EQ(Toast(), "此订单已关闭");
  EXPECT_TRUE(isAt<to::OrderDetail>());
}

TEST_F(PayingTest, OverlappingAnswersFinishOnce) {
  core.Answer(kOrdersStatus, R"({"status": 3})");
  core.Hold(kOrdersStatus);
  StartAt(to::Cashier{"T1", true});
  // Three checks would fall due in 30 s, but the first is still unanswered and holds back the
  // others. The click is sent regardless, which makes two.
  clock.Advance(30s);
  Click("check");
  EXPECT_EQ(core.Count(kOrdersStatus), 2U);
  // Both answers now report status 3. The second must find the payment already finished, or the
  // plan change would be counted twice.
  core.Release(kOrdersStatus);
  EXPECT_EQ(Toast(), "支付成功，正在同步套餐与节点");
  EXPECT_EQ(planChanges(), 1);
  EXPECT_EQ(model.page(), Page::account);
  EXPECT_TRUE(isAt<to::Orders>());
  EXPECT_EQ(model.navigation().stack().size(), 1);
}

TEST_F(PayingTest, ALatePaymentRefreshesButLeavesTheUserWhereTheyAre) {
  core.Answer(kOrdersCheckout, R"({"paid": true})");
  core.Hold(kOrdersCheckout);
  StartAt(to::Cashier{"T1", true});
  EXPECT_FALSE(IsEnabled("正在打开支付…"));
  // The user leaves while the checkout is pending, so its result may still refresh the plan but
  // must not navigate.
  Click("page-activity");
  core.Release(kOrdersCheckout);
  EXPECT_EQ(planChanges(), 1);
  EXPECT_EQ(model.page(), Page::activity);
  EXPECT_FALSE(model.navigation().top());
}

TEST_F(PayingTest, ALatePaymentDoesNotLeaveTheOrdersLoadingForEver) {
  core.Answer(kOrdersCheckout, R"({"paid": true})");
  core.Answer(kOrders, R"([{"trade_no": "T1", "status": 3}])");
  // Both answers are held so that the payment can end while the list is still loading.
  core.Hold(kOrdersCheckout);
  core.Hold(kOrders);
  setOrder(R"("period": "deposit", "total": 1000)");
  StartAt(to::Cashier{"T1", true});
  Click("返回订单");
  core.Release(kOrdersCheckout);
  // Lets the result of the payment take effect before the list arrives. Released together, the two
  // would not be sure to overlap as the test needs.
  testing::Settle();
  core.Release(kOrders);
  EXPECT_TRUE(Has("order-T1"));
}

TEST_F(PayingTest, AnOrderThatTheBalanceCoversWaitsForAClick) {
  // With nothing left to pay, 1200 is taken from the balance and shown as ¥12.00. No payment
  // method is needed, so "null" does no harm, and the request to pay unasked is not followed
  // because money would be spent without a click.
  setOrder(R"("total": 0, "balance": 1200)");
  core.Answer(kShopPaymentMethods, "null");
  core.Answer(kOrdersCheckout, R"({"paid": true})");
  StartAt(to::Cashier{"T1", true});
  EXPECT_EQ(TextOf("methodName") + TextOf("amount"), "余额支付¥12.00");
  EXPECT_EQ(core.Count(kOrdersCheckout), 0U);
  Click("确认余额支付");
  EXPECT_TRUE(isAt<to::Orders>());
}

TEST_F(PayingTest, MethodsThatFailToLoadSayWhyAndCanBeAskedAgain) {
  core.Refuse(kShopPaymentMethods, "面板超时");
  StartAt(to::Cashier{"T1"});
  EXPECT_EQ(TextOf("methodsError"), "支付方式加载失败：面板超时");
  EXPECT_FALSE(IsEnabled("pay"));
  core.Answer(kShopPaymentMethods, R"([{"id": 4, "name": "支付宝"}])");
  Click("reloadMethods");
  EXPECT_FALSE(Has("methodsError"));
  EXPECT_EQ(TextOf("methodName"), "支付宝");
  EXPECT_TRUE(IsEnabled("pay"));

  // A method given by the checkout page can still be paid with, so there is nothing to explain.
  core.Refuse(kShopPaymentMethods, "面板超时");
  model.replace(to::Cashier{"T1", false, 5});
  EXPECT_FALSE(Has("methodsError"));
  EXPECT_TRUE(IsEnabled("pay"));
}

TEST_F(PayingTest, ATopUpReloadsOnlyTheAccount) {
  // The credit is total plus bonus: 1000 + 200 gives ¥12.00, of which ¥2.00 is the gift.
  setOrder(R"("period": "deposit", "total": 1000, "bonus": 200)");
  core.Answer(kOrdersStatus, R"({"status": 3})");
  StartAt(to::Cashier{"T1", true});
  EXPECT_EQ(TextOf("credited"), "¥12.00（含赠送 ¥2.00）");
  // Opening the page may have asked for the account too, so the counts start again here.
  core.ForgetCalls();
  Click("check");
  EXPECT_EQ(Toast(), "充值成功，余额已更新");
  EXPECT_EQ(planChanges(), 0);
  EXPECT_GE(core.Count(kAccount), 1U);
}

TEST_F(PayingTest, AnOrderThatIsNotUnpaidIsNeverOffered) {
  core.Refuse(kOrdersDetail, "订单不存在");
  StartAt(to::Cashier{"T1", true});
  EXPECT_TRUE(Shows("订单不存在"));
  // Status 7 leads from the cashier to the order's detail, and status 1 below leads to the list.
  // In neither case may a checkout go out.
  setOrder(R"("total": 1990, "status": 7)");
  Click("重试");
  EXPECT_TRUE(isAt<to::OrderDetail>());
  setOrder(R"("total": 1990, "status": 1)");
  model.push(to::Cashier{"T1", true});
  EXPECT_TRUE(isAt<to::Orders>());
  EXPECT_EQ(core.Count(kOrdersCheckout), 0U);
}

TEST_F(PayingTest, CancellingStopsTheChecksAtOnce) {
  StartAt(to::Cashier{"T1", true});
  core.Hold(kOrdersCancel);
  Click("cancelOrder");
  Click("confirm");
  // Two checks would fall due in these 20 s. The cancel is still unanswered, so the checks must
  // stop when it is confirmed and not when it succeeds.
  clock.Advance(20s);
  EXPECT_EQ(core.Count(kOrdersStatus), 0U);
  setOrder(R"("status": 2)");
  core.Release(kOrdersCancel);
  EXPECT_FALSE(HasDialog());
  EXPECT_EQ(TextOf("status"), "已取消");
}

}  // namespace
}  // namespace fenwa::desktop
