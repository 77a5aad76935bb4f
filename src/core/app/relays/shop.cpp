#include "core/app/relays/shop.h"

#include <algorithm>

#include "base/tasks.h"
#include "base/text.h"
#include "base/url.h"
#include "core/app/relays/account_summary.h"
#include "core/app/relays/answers.h"
#include "core/app/relays/client_info.h"
#include "core/app/relays/html_lines.h"

namespace fenwa::app {
namespace {

constexpr int64_t kNoPlan = -1;
constexpr int64_t kPaidFromBalance = -1;  // A checkout's type.

// An order's statuses beside 0 (unpaid) and 2 (cancelled).
constexpr int64_t kActivating = 1;
constexpr int64_t kCompleted = 3;
constexpr int64_t kCredited = 4;

StorePlan storePlan(const panel::Plan& plan, int64_t currentPlan) {
  return {
      .ID = plan.id.Int(),
      .Name = plan.name,
      .Features = HtmlLines(plan.content),
      .Content = plan.content,
      .Traffic = plan.transfer_enable.Int(),
      .Devices = plan.device_limit.Int(),
      .Periods = plan.PeriodList(),
      .Renew = !SwitchedOff(plan.renew),
      .Current = plan.id.Int() == currentPlan,
      .ResetMethod = plan.reset_traffic_method.Int(),
      .SoldOut = plan.capacity_limit.Int() < 0,
  };
}

PayMethod payMethod(const panel::PaymentMethod& method) {
  return {method.id.Int(), method.name, method.handling_fee_percent, method.handling_fee_fixed.Int()};
}

OrderView orderView(const panel::Order& order) {
  const bool deposit = order.period == "deposit";
  const std::string planName = order.plan ? order.plan->name : "";
  return {
      .TradeNo = order.trade_no,
      .PlanName = deposit ? "余额充值" : planName,
      .Period = order.period,
      .PeriodLbl = deposit ? "充值" : panel::PeriodLabel(order.period),
      .Total = order.total_amount.Int(),
      .Discount = order.discount_amount.Int(),
      .Balance = order.balance_amount.Int(),
      .Surplus = order.surplus_amount.Int(),
      .Handling = order.handling_amount.Int(),
      .Refund = order.refund_amount.Int(),
      .Status = order.status.Int(),
      .CreatedAt = order.created_at.Int(),
      .Bonus = order.bounus.Int(),
      .GetAmount = order.get_amount.Int(),
  };
}

// The answer to a new order, when it is more than a trade number.
struct SavedOrder {
  json::Value reset_direct;
  panel::Num new_expired_at;
  std::string trade_no;

  bool ResetDirect() const {
    return reset_direct == true || reset_direct == "1" ||
           (reset_direct.is_number() && panel::Num::From(reset_direct).Value == 1);
  }

  void Describe(auto& field) {
    field("reset_direct", reset_direct);
    field("new_expired_at", new_expired_at);
    field("trade_no", trade_no);
  }
};

Result<OrderResult> readOrderResult(const json::Value& data) {
  auto saved = json::FromValue<SavedOrder>(data).value_or(SavedOrder{});
  if (data.is_string()) saved.trade_no = data.get_string();
  if (saved.ResetDirect())
    return OrderResult{.ResetDirect = true, .NewExpiredAt = saved.new_expired_at.Int()};
  if (saved.trade_no.empty()) return Refuse("无法识别的下单结果");
  return OrderResult{.TradeNo = saved.trade_no};
}

}  // namespace

Result<Shop::PlanList> Shop::Plans(const Context& ctx) {
  return RelayAndCache(session_, CachedAnswer::Plans, [&] { return readPlans(ctx); });
}

Result<std::vector<PayMethod>> Shop::PaymentMethods(const Context& ctx) {
  return RelayAndCache(session_, CachedAnswer::PaymentMethods,
                       [&] { return ConvertEach(api_.PaymentMethods(ctx), payMethod); });
}

Result<CouponResult> Shop::CheckCoupon(const Context& ctx, std::string_view code, int64_t plan) {
  const auto coupon = session_.Relay([&] { return api_.CheckCoupon(ctx, Trim(code), plan); });
  if (!coupon) return Fail(coupon.error());
  return CouponResult{coupon->name, coupon->code, coupon->type.Int(), coupon->value.Int()};
}

Result<OrderResult> Shop::PlaceOrder(const Context& ctx, int64_t plan, std::string_view period,
                                     std::string_view coupon) {
  const auto data = session_.Relay([&] { return api_.SaveOrder(ctx, plan, period, Trim(coupon)); });
  if (!data) return Fail(data.error());
  auto order = readOrderResult(*data);
  if (order && order->ResetDirect) nodes_.InBackground();
  return order;
}

Result<std::vector<OrderView>> Shop::Orders(const Context& ctx) {
  return session_.Relay([&] { return ConvertEach(api_.Orders(ctx), orderView); });
}

Result<OrderView> Shop::Order(const Context& ctx, std::string_view tradeNo) {
  const auto order = session_.Relay([&] { return api_.OrderDetail(ctx, tradeNo); });
  if (!order) return Fail(order.error());
  return orderView(*order);
}

Result<int64_t> Shop::OrderStatus(const Context& ctx, std::string_view tradeNo) {
  auto status = session_.Relay([&] { return api_.OrderStatus(ctx, tradeNo); });
  if (status == kActivating || status == kCompleted || status == kCredited) nodes_.InBackground();
  return status;
}

Result<> Shop::CancelOrder(const Context& ctx, std::string_view tradeNo) {
  return session_.Relay([&] { return api_.CancelOrder(ctx, tradeNo); });
}

Result<CheckoutResult> Shop::Checkout(const Context& ctx, std::string_view tradeNo, int64_t method) {
  Context referred = ctx;
  referred.Referer = returnBase(ctx);
  const auto answer = session_.Relay([&] { return api_.Checkout(referred, tradeNo, method); });
  if (!answer) return Fail(answer.error());
  if (answer->type == kPaidFromBalance) {
    nodes_.InBackground();
    return CheckoutResult{.Paid = true};
  }
  if (!answer->data.starts_with("http://") && !answer->data.starts_with("https://")) {
    return Refuse("支付方式返回了无法打开的地址，请更换支付方式");
  }
  return CheckoutResult{.URL = answer->data};
}

Result<Shop::PlanList> Shop::readPlans(const Context& ctx) {
  panel::SubscribeInfo subscription;  // When it cannot be read, no plan is the current one.
  Tasks parallel(ctx);
  parallel.Go(
      [&](const Context& task) { subscription = api_.Subscribe(task).value_or(panel::SubscribeInfo{}); });

  const auto offered = api_.Plans(ctx);
  if (!offered) return Fail(offered.error());
  parallel.Wait();

  const int64_t current = subscription.plan_id.Present ? subscription.plan_id.Int() : kNoPlan;
  std::vector<StorePlan> plans;
  for (const auto& plan : *offered) {
    if (!SwitchedOff(plan.show)) plans.push_back(storePlan(plan, current));
  }
  if (std::ranges::none_of(plans, &StorePlan::Current)) {
    if (auto hidden = hiddenCurrent(ctx, subscription)) plans.insert(plans.begin(), std::move(*hidden));
  }
  return plans.empty() ? PlanList() : std::move(plans);
}

// The plan that the user holds and the store hides, when it can be renewed.
std::optional<StorePlan> Shop::hiddenCurrent(const Context& ctx, const panel::SubscribeInfo& subscription) {
  if (!subscription.plan_id.Present || !RenewableUser(subscription, UnixSeconds(stack_.Now())))
    return std::nullopt;
  const auto held = api_.PlanByID(ctx, subscription.plan_id.Int());
  if (!held) return std::nullopt;

  auto plan = storePlan(*held, subscription.plan_id.Int());
  const bool priced =
      std::ranges::any_of(plan.Periods, [](const auto& period) { return period.key != "reset_price"; });
  if (!plan.Current || !plan.Renew || !priced) return std::nullopt;
  plan.Hidden = true;
  plan.SoldOut = false;
  return plan;
}

// The site to which the payment service sends the user back. Never a panel API host, which it need not learn.
std::string Shop::returnBase(const Context& ctx) {
  const std::string appUrl = api_.GuestConfig(ctx).value_or(panel::GuestConfig{}).app_url;
  for (const std::string& candidate : {appUrl, Website(tenant_, remote_.Get())}) {
    const auto url = Url::Parse(Trim(candidate));
    if (url && url->IsHttp() && !stack_.PanelHosts().Contains(url->Host)) return url->Origin() + "/";
  }
  return {};
}

}  // namespace fenwa::app
