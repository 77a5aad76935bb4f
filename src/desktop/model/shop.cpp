/*
 * Carries out what follows an order or a plan change, and runs the flows for renewal and traffic
 * reset, as free functions over the model. A plan change takes a new number in the memo, and the
 * delayed node fetches carry that number, so they stop once a newer change has replaced it. Order
 * changes go through one function that marks the list stale before it is loaded again.
 */
#include "desktop/model/shop.h"

#include <algorithm>

#include "desktop/i18n/format.h"
#include "desktop/model/traffic_reset.h"

namespace fenwa::desktop {
namespace {

using namespace std::chrono_literals;
using listing::kInvite;
using listing::kOrders;
using listing::kPlans;

const MemoKey<int> kPlanChange{"planChange"};

void syncLater(AppModel& model, int change, Scheduler::Interval delay, bool again);

Task<> sync(AppModel& model, int change, bool again) {
  // The chain of an older change ends here. If change 2 arrives while the fetch for change 1 is
  // waiting, that fetch finds 2 in the memo and stops; a memo without a number stops it as well.
  if (model.memo().get(kPlanChange) != change) co_return;
  co_await attempt(model.syncNodes());
  model.loadAccount();
  model.memo().forget(kPlans);
  // The second fetch is timed from the end of the first: 4 s after the change comes the first, and
  // 11 s after that has finished comes the second, which gets false here and ends the chain.
  if (again) syncLater(model, change, 11s, false);
}

void syncLater(AppModel& model, int change, Scheduler::Interval delay, bool again) {
  // The session destroys its scope object when the sign-in ends, so a fetch that still waits goes
  // with the account it was meant for.
  model.scheduler().after(delay, model.session().scope(),
                          [&model, change, again] { sync(model, change, again); });
}

// The page and the id of the top entry, or 0 when there is no such entry; comparing two of these
// tells whether the user has moved in between.
std::pair<Page, quint64> whereabouts(AppModel& model) {
  return {model.page(), model.navigation().top() ? model.navigation().top()->id : 0};
}

bool isRenewable(const StorePlan& plan) {
  return plan.current && plan.renew && !plan.sold_out && plan.fromPrice();
}

Task<> orderReset(AppModel& model, qint64 planID) {
  const OrderResult result = co_await model.core().placeOrder(planID, kResetPeriod);
  afterOrderChange(model);
  if (result.reset_direct) {
    model.show("流量已重置，正在同步节点"_t);
    afterPlanChange(model);
  } else if (!result.trade_no.isEmpty()) {
    model.push(to::Cashier{result.trade_no, true});
  }
}

Text resetTerms(const TrafficReset& reset) {
  if (reset.free)
    return "剩余有效期超过一个重置周期，本次可免费提前重置：已用流量清零，有效期扣除 %d 个月。"_t(
        reset.months);
  if (reset.price) return "重置费用 %s，支付后本周期已用流量清零。"_t(Format::money(*reset.price));
  return "重置费用以付款页为准，支付后本周期已用流量清零。"_t;
}

void offerReset(AppModel& model, const QList<StorePlan>& plans) {
  const std::optional<TrafficReset> reset = TrafficReset::plan(model.account(), plans);
  if (!reset) return model.show("当前套餐不支持重置流量"_t);
  model.confirm({"重置流量"_t, resetTerms(*reset), reset->free ? "免费重置"_t : "去支付"_t,
                 [&model, planID = reset->planID] { return orderReset(model, planID); }});
}

}  // namespace

std::optional<Order> pendingOrder(AppModel& model) {
  // A memo without a list counts as an empty list, so there is no pending order until the orders
  // have been loaded.
  const QList<Order> orders = model.memo().get(kOrders).value_or(QList<Order>());
  const auto pending = std::ranges::find_if(orders, &Order::isPending);
  return pending == orders.end() ? std::nullopt : std::optional(*pending);
}

void refreshPendingOrder(AppModel& model, bool force) { attempt(model.memo().load(kOrders, force)); }

void afterOrderChange(AppModel& model) {
  model.memo().markStale(kOrders);
  refreshPendingOrder(model, true);
}

void afterPlanChange(AppModel& model) {
  // The first change gets 1. The number has to be in the memo before the delayed fetch runs,
  // because sync compares its own with the stored one.
  const int change = model.memo().get(kPlanChange).value_or(0) + 1;
  model.memo().remember(kPlanChange, change);
  model.memo().markStale(kPlans, kInvite);
  model.loadAccount();
  afterOrderChange(model);
  syncLater(model, change, 4s, true);
}

Task<> cancelOrder(AppModel& model, QString tradeNo) {
  co_await model.core().cancelOrder(tradeNo);
  afterOrderChange(model);
  model.loadAccount();
}

void renew(AppModel& model) {
  if (model.account() && model.account()->no_renew) return model.navigate(Page::store);
  // A slow answer, or the one to a second click, must not move a user who has gone on.
  const auto stayed = [&model, before = whereabouts(model)] { return whereabouts(model) == before; };
  // A failed request and an answer without a renewable plan both lead to the store, but only while
  // the user is still where the renewal was started.
  model.request(&model, model.core().plans())
      .onError([&model, stayed](const CoreError&) {
        if (stayed()) model.navigate(Page::store);
      })
      .then([&model, stayed](const std::optional<QList<StorePlan>>& answer) {
        if (!stayed()) return;
        const QList<StorePlan> plans = answer.value_or(QList<StorePlan>());
        const auto plan = std::ranges::find_if(plans, isRenewable);
        if (plan == plans.end()) return model.navigate(Page::store);
        model.memo().remember(kPlans, plans);
        model.push(to::Checkout{*plan});
      });
}

bool trafficResetOffered(AppModel& model) {
  return TrafficReset::offered(model.account(), model.memo().get(kPlans).value_or(QList<StorePlan>()));
}

void resetTraffic(AppModel& model) {
  // Plans that the memo holds are used without a request. If a requested answer is empty, the
  // offer is worked out from the account's own terms.
  if (const auto plans = model.memo().get(kPlans)) return offerReset(model, *plans);
  model.request(&model, model.core().plans()).then([&model](const std::optional<QList<StorePlan>>& plans) {
    offerReset(model, plans.value_or(QList<StorePlan>()));
  });
}

}  // namespace fenwa::desktop
