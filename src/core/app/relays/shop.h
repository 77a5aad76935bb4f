#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/app/relays/node_refresh.h"
#include "core/app/relays/shop_records.h"
#include "core/app/session.h"
#include "core/panel/api.h"
#include "core/panel/remote.h"

namespace fenwa::app {

// Plans, coupons, orders and their payment. Whenever a purchase is seen to take effect, the nodes are
// fetched again.
class Shop {
 public:
  using PlanList = std::optional<std::vector<StorePlan>>;  // An empty store is null on the wire.

  Shop(const tenant::Config& tenant, panel::API& api, panel::Remote& remote, netx::Stack& stack,
       Session& session, NodeRefresh nodes)
      : tenant_(tenant),
        api_(api),
        remote_(remote),
        stack_(stack),
        session_(session),
        nodes_(std::move(nodes)) {}

  Result<PlanList> Plans(const Context& ctx);
  Result<std::vector<PayMethod>> PaymentMethods(const Context& ctx);
  Result<CouponResult> CheckCoupon(const Context& ctx, std::string_view code, int64_t plan);
  Result<OrderResult> PlaceOrder(const Context& ctx, int64_t plan, std::string_view period,
                                 std::string_view coupon);

  Result<std::vector<OrderView>> Orders(const Context& ctx);
  Result<OrderView> Order(const Context& ctx, std::string_view tradeNo);
  Result<int64_t> OrderStatus(const Context& ctx, std::string_view tradeNo);
  Result<> CancelOrder(const Context& ctx, std::string_view tradeNo);
  Result<CheckoutResult> Checkout(const Context& ctx, std::string_view tradeNo, int64_t method);

 private:
  Result<PlanList> readPlans(const Context& ctx);
  std::optional<StorePlan> hiddenCurrent(const Context& ctx, const panel::SubscribeInfo& subscription);
  std::string returnBase(const Context& ctx);

  const tenant::Config& tenant_;
  panel::API& api_;
  panel::Remote& remote_;
  netx::Stack& stack_;
  Session& session_;
  const NodeRefresh nodes_;
};

}  // namespace fenwa::app
