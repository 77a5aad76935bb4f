/*
 * Drives the order list and the order detail with scripted answers from the core. A test sets an
 * answer, opens a page with StartAt, then clicks or moves the test clock and checks texts and
 * request counts. A later core.Answer for the same request replaces the earlier one, so a status
 * change on the server is played by answering anew before the next poll falls due.
 */
#include "store_test.h"

namespace fenwa::desktop {
namespace {

class OrdersTest : public StoreTest {
 protected:
  // Joins the matching texts in the order in which Texts() gives them, so a comparison checks the
  // sequence of the orders as well as which ones are listed.
  QString listed() { return Texts().filter("No.").join(' '); }
};

TEST_F(OrdersTest, TabsFilterByStatus) {
  // The amount shown is total plus balance: 3000 + 500 gives ¥35.00. For No.0 that sum would
  // overflow 64 bits, and the text must stop at the largest value, ¥92233720368547758.07. No.0
  // also has no status, which counts as unpaid.
  core.Answer(
      kOrders,
      R"([{"trade_no": "No.0", "total": 9223372036854775807, "balance": 500}, {"trade_no": "No.1", "status": 1},
    {"trade_no": "No.2", "status": 2}, {"trade_no": "No.4", "status": 4, "total": 3000, "balance": 500}, {"trade_no": "No.7", "status": 7}])");
  StartAt(to::Orders());
  EXPECT_EQ(TextOf("order-No.0"), "待支付 No.0 ¥92233720368547758.07 继续支付");
  EXPECT_EQ(TextOf("order-No.4"), "已折抵 No.4 ¥35.00 详情 ›");
  for (const auto& [tab, orders] : {std::pair<QString, QString>{"待支付 · 1", "No.0"},
                                    {"已付款", "No.1 No.4"},
                                    {"已关闭", "No.2"},
                                    {"全部", "No.0 No.1 No.2 No.4 No.7"}}) {
    Click(tab);
    EXPECT_EQ(listed(), orders);
  }
  // The tabs filter the list already loaded, so four clicks add no request.
  EXPECT_EQ(core.Count(kOrders), 1U);
}

TEST_F(OrdersTest, WatchesUntilNothingWaitsAndRefreshesOnceForAPaidPlan) {
  const auto answer = [this](int plan, int deposit) {
    core.Answer(
        kOrders,
        QString(R"([{"trade_no": "A", "status": %1}, {"trade_no": "B", "period": "deposit", "status": %2}])")
            .arg(plan)
            .arg(deposit)
            .toUtf8());
  };
  answer(0, 0);
  StartAt(to::Orders());
  // Settling the deposit leaves the count at 0. The plan order raises it to 1 on leaving status 0,
  // and going on from 1 to 3 must not raise it again.
  for (const auto& [plan, deposit, changes] : {std::tuple{0, 3, 0}, {1, 3, 1}, {3, 3, 1}}) {
    answer(plan, deposit);
    clock.Advance(10s);
    EXPECT_EQ(planChanges(), changes);
  }
  core.ForgetCalls();
  clock.Advance(60s);
  EXPECT_EQ(core.Count(kOrders), 0U);
}

TEST_F(OrdersTest, AFailedLoadCanBeRetriedAndACancelIsSentOnce) {
  core.Refuse(kOrders, "超时");
  StartAt(to::Orders());
  EXPECT_TRUE(Shows("订单加载失败"));
  core.Answer(kOrders, R"([{"trade_no": "T1"}])");
  Click("重试");

  // Holding the answer keeps the first cancel pending while the second is chosen, which is the
  // moment when a duplicate could be sent.
  core.Hold(kOrdersCancel);
  for (int i = 0; i < 2; ++i) {
    ChooseOn("order-T1", "取消订单");
  }
  // Set before the release, so that a reload following the cancel already finds the order closed.
  core.Answer(kOrders, R"([{"trade_no": "T1", "status": 2}])");
  core.Release(kOrdersCancel);
  EXPECT_EQ(core.Count(kOrdersCancel), 1U);
  EXPECT_EQ(Toast(), "订单已取消");
  EXPECT_EQ(TextOf("status"), "已取消");
}

TEST_F(OrdersTest, TheDetailOfASettledOrderAsksNothingAndOfAnUnpaidOneLeadsToTheCashier) {
  // T2 shows 2000 + 500 as ¥25.00, of which ¥20.00 is the total, and its discount of 1 as ¥0.01.
  core.Answer(
      kOrders,
      R"([{"trade_no": "T1"}, {"trade_no": "T2", "status": 3, "total": 2000, "balance": 500, "discount": 1}])");
  StartAt(to::Orders());
  Click("T2");
  EXPECT_EQ(TextOf("amount") + TextOf("total"), "¥25.00¥20.00");
  EXPECT_TRUE(Shows("− ¥0.01") && !Shows("手续费") && !Has("continue"));
  clock.Advance(20s);
  EXPECT_EQ(core.Count(kOrdersDetail), 0U);

  Click("close");
  Click("T1");
  Click("continue");
  EXPECT_FALSE(HasDialog());
  EXPECT_TRUE(isAt<to::Cashier>());
  // The orders and the cashier remain; the detail has left the stack.
  EXPECT_EQ(model.navigation().stack().size(), 2);
}

TEST_F(OrdersTest, TheDetailFollowsAnOrderUntilItIsComplete) {
  StartAt(to::OrderDetail{"T1"});
  setOrder(R"("status": 1)");
  clock.Advance(10s);
  EXPECT_TRUE(Shows("付款已收到，正在开通套餐…"));
  setOrder(R"("status": 3)");
  clock.Advance(60s);
  EXPECT_EQ(TextOf("status"), "已完成");
  EXPECT_EQ(planChanges(), 1);
  // One request on opening, one after 10 s and one that finds status 3. The rest of the 60 s adds
  // none, as a complete order is no longer followed.
  EXPECT_EQ(core.Count(kOrdersDetail), 3U);
}

}  // namespace
}  // namespace fenwa::desktop
