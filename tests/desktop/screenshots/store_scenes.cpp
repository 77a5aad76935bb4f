/*
 * Follows one order from the store through the coupon and the cashier to its cancellation; later
 * steps need the order to stay unpaid.
 */
#include "scene.h"

namespace fenwa::desktop {
namespace {

TEST_F(Scene, Store) {
  Start();
  Click("page-store");
  Shoot("store");
  Click("buy-3");
  Type("coupon", "PRO10");
  Click("applyCoupon");
  Shoot("checkout");
  Click("placeOrder");
  Shoot("checkout-change-plan");
  Click("confirm");
  AwaitText("等待付款结果");
  Shoot("cashier");
  // Leaving the cashier keeps the order open, which the home page then points out.
  Click("返回订单");
  Shoot("orders");
  Click("status");
  Shoot("order-detail");
  Click("close");
  Click("page-connect");
  Shoot("home-unpaid-order");
  sandbox.Inject(
      {.Path = "user/order/getPaymentMethod", .Status = 500, .Body = R"({"message": "支付通道维护中"})"});
  Click("pendingOrder");
  AwaitText("支付方式加载失败");
  Shoot("cashier-methods-failed");
  // The fault has to be lifted before the reload can succeed.
  sandbox.Lift("user/order/getPaymentMethod");
  Click("reloadMethods");
  AwaitAnswers();
  Click("cancelOrder");
  Click("confirm");
  AwaitText("已取消");
  Shoot("order-cancelled");
}

}  // namespace
}  // namespace fenwa::desktop
