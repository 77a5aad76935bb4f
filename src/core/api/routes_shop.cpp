#include "core/api/cached.h"
#include "core/api/routes.h"

namespace fenwa::api {
namespace {

using app::CachedAnswer;

struct CouponCheck {
  std::string Code;
  int64_t Plan = 0;

  void Describe(auto& field) {
    field("code", Code);
    field("plan_id", Plan);
  }
};

struct NewOrder {
  int64_t Plan = 0;
  std::string Period;
  std::string Coupon;

  void Describe(auto& field) {
    field("plan_id", Plan);
    field("period", Period);
    field("coupon", Coupon);
  }
};

struct OrderChoice {
  std::string TradeNo;
  int64_t Method = 0;

  void Describe(auto& field) {
    field("trade_no", TradeNo);
    field("method", Method);
  }
};

Result<json::Object> orderStatus(const Call& call) {
  const auto status = call.App.shop().OrderStatus(call.Ctx, call.Param("trade_no"));
  if (!status) return Fail(status.error());
  return json::Object{{"status", *status}};
}

}  // namespace

void AddShopRoutes(RouteTable& routes) {
  routes.Add(protocol::kShopPlans, Cacheable(CachedAnswer::Plans, [](const Call& call) {
               return call.App.shop().Plans(call.Ctx);
             }));
  routes.Add(protocol::kShopPaymentMethods, Cacheable(CachedAnswer::PaymentMethods, [](const Call& call) {
               return call.App.shop().PaymentMethods(call.Ctx);
             }));
  routes.Add<CouponCheck>(protocol::kShopCoupon, [](const Call& call, const CouponCheck& coupon) {
    return call.App.shop().CheckCoupon(call.Ctx, coupon.Code, coupon.Plan);
  });
  routes.Add<NewOrder>(protocol::kShopOrder, [](const Call& call, const NewOrder& order) {
    return call.App.shop().PlaceOrder(call.Ctx, order.Plan, order.Period, order.Coupon);
  });

  routes.Add(protocol::kOrders, Cacheable(CachedAnswer::Orders,
                                          [](const Call& call) { return call.App.shop().Orders(call.Ctx); }));
  routes.Add(protocol::kOrdersDetail,
             [](const Call& call) { return call.App.shop().Order(call.Ctx, call.Param("trade_no")); });
  routes.Add(protocol::kOrdersStatus, orderStatus);
  routes.Add<OrderChoice>(protocol::kOrdersCheckout, [](const Call& call, const OrderChoice& order) {
    return call.App.shop().Checkout(call.Ctx, order.TradeNo, order.Method);
  });
  routes.Add<OrderChoice>(protocol::kOrdersCancel, [](const Call& call, const OrderChoice& order) {
    return call.App.shop().CancelOrder(call.Ctx, order.TradeNo);
  });
}

}  // namespace fenwa::api
