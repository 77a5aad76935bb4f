/*
 * Lists the orders as cards, filtered by tab, and lets each be opened, paid or cancelled. Answers
 * reach the page through the memo: load() and the timer make it fetch kOrders, and
 * takeRemembered() copies the result into orders_, from which shown() derives the visible cards.
 * Comparing the old list with the new one there is how a finished payment is noticed. The timer's
 * requests are quiet, and are skipped when no order in the list may change.
 */
#include "desktop/pages/store/orders_page.h"

#include <algorithm>

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/model/shop.h"
#include "desktop/pages/store/order_detail.h"
#include "desktop/pages/store/shop_views.h"

namespace fenwa::desktop {
namespace {

using listing::kOrders;

constexpr Font kNote = Font::regular(12);

// Tells whether an order that was unpaid in `before` is paid in `now`, matched by trade number. An
// order found in just one of the lists does not count, nor does a deposit, which changes no plan.
bool planTurnedPaid(const QList<Order>& before, const QList<Order>& now) {
  return std::ranges::any_of(before, [&](const Order& old) {
    if (old.isPaid()) return false;
    const auto same = std::ranges::find(now, old.trade_no, &Order::trade_no);
    return same != now.end() && same->isPaid() && !same->isDeposit();
  });
}

Action paying(AppModel& model, const Order& order) {
  return [&model, tradeNo = order.trade_no] { model.push(to::Cashier{tradeNo}); };
}

// Copies the whole order into the action, since the list that it came from may be replaced before
// the click.
Action opening(AppModel& model, const Order& order) {
  return [&model, order] { model.showDialog<OrderDetailDialog>(480, order); };
}

}  // namespace

OrdersPage::OrdersPage(AppModel& model)
    : model_(model), watch_(model.scheduler(), [this](QProperty<bool>& asking) {
        // No handler takes the answer here: the follow on the memo below passes it to
        // takeRemembered().
        if (isWaiting()) model_.request(this, model_.memo().load(kOrders, true)).busy(asking).quiet();
      }) {
  follow(this, Value<std::optional<QList<Order>>>([&model] { return model.memo().get(kOrders); }),
         [this](const auto&) { takeRemembered(); });
  // At first, and after the detail of an order, in which it may have changed.
  follow(this, Value<bool>([&model] { return model.dialogs().current().has_value(); }), [this](bool covered) {
    // A dialog that opens causes no reload, but one that is already open when the page is made
    // must not hold back the first load.
    if (!covered || !loaded_) load();
  });
  const View orders =
      rebuild([this] { return shown(); }, [this](const auto& passing) { return list(passing); });
  column(this, {ShopSubPage("我的订单"_t, "查看购买记录，或继续完成未支付订单"_t, {},
                            column(14, {tabs(), orders}))});
}

View OrdersPage::tabs() {
  const Text pending = [this]() -> QString {
    // Counts in orders_ and not in shown(), so the number stays the same whichever tab is chosen.
    // Two pending orders give "待支付 · 2", none gives the bare word.
    const auto count = std::ranges::count_if(orders_.value().value_or(QList<Order>()), &Order::isPending);
    return count > 0 ? "待支付 · %d"_t(count).str() : "待支付"_t.str();
  };
  return Segmented({{"all", "全部"_t}, {"pending", pending}, {"paid", "已付款"_t}, {"closed", "已关闭"_t}},
                   tab_, kTitleWidth);
}

View OrdersPage::list(const std::optional<QList<Order>>& orders) {
  // No value means that no list has been received yet, and error_ decides between loading and
  // failure. An empty list is a real answer, or a tab that nothing passes.
  if (!orders)
    return loadingCard("doc.text", "正在加载订单…"_t, "订单加载失败"_t, error_, [this] { load(); });
  if (orders->isEmpty()) return EmptyCard("doc.text", "暂无订单"_t, "购买套餐后，订单会显示在这里。"_t);
  return UniformCardGrid(300, 2, 14, each(*orders, [this](const Order& order) { return OrderCard(order); }));
}

View OrdersPage::OrderCard(const Order& order) {
  const View summary =
      column(0, {
                    row({statusChip(order), spacer(),
                         label(Format::shortTime(order.created_at), kNote, Theme::secondary)}),
                    label([order] { return plainTitle(order); }, Font::semibold(15)).padding(0, 12, 0, 4),
                    label(order.trade_no, kNote, Theme::secondary),
                });
  const View action = order.isPending()
                          ? button("继续支付"_t, PrimaryButtonStyle.height(32), paying(model_, order))
                          : button("详情"_t + " ›", TextButtonStyle, opening(model_, order));
  const View footer =
      row({label(Format::money(fullAmount(order)), Font::semibold(18)), spacer(), action}).minHeight(32);
  return card(column(0, {LookHoverButton(summary.padding(20, 18, 20, 10), opening(model_, order)), spacer(),
                         footer.padding(20, 4, 20, 14)}))
      .named("order-" + order.trade_no)
      .contextMenu([this, order] { return menuOf(order); });
}

// cancelling_ is a plain set that notifies nobody, so the cancel item shows the state at the time
// the menu is built.
Menu OrdersPage::menuOf(const Order& order) {
  const QString tradeNo = order.trade_no;
  Menu menu{{"查看详情"_t, opening(model_, order)},
            {"复制订单号"_t, [tradeNo] { copyToClipboard(tradeNo); }}};
  if (order.isPending()) {
    menu.insert(menu.begin(), {"继续支付"_t, paying(model_, order)});
    menu.push_back(menuSeparator());
    menu.push_back({.title = "取消订单"_t,
                    .action = [this, tradeNo] { cancel(tradeNo); },
                    .enabled = !cancelling_.contains(tradeNo),
                    .destructive = true});
  }
  return menu;
}

std::optional<QList<Order>> OrdersPage::shown() const {
  std::optional<QList<Order>> passing = orders_;
  const QString tab = tab_;
  // The ids must match those in tabs(). Any id other than "all", "pending" and "paid" ends up at
  // isClosed, so a new tab needs its own case here.
  if (passing && tab != "all") {
    passing->removeIf(std::not_fn(tab == "pending" ? &Order::isPending
                                  : tab == "paid"  ? &Order::isPaid
                                                   : &Order::isClosed));
  }
  return passing;
}

bool OrdersPage::isWaiting() const {
  return orders_.value() && std::ranges::any_of(*orders_.value(), &Order::mayChange);
}

void OrdersPage::load() {
  // Runs after a failure too, so that an older remembered list is still shown and the watch goes
  // on. takeRemembered() comes before loaded_ is set; the other way round, the first fresh list
  // could be taken for a payment just made.
  const auto finish = [this] {
    takeRemembered();
    loaded_ = true;
    watch_.start();
  };
  // An empty error turns the failure card back into the loading card on a retry.
  error_ = QString();
  model_.request(this, model_.memo().load(kOrders))
      .then(finish)
      .onError([this, finish](const CoreError& failure) {
        error_ = failure.message;
        finish();
      });
}

void OrdersPage::takeRemembered() {
  const std::optional<QList<Order>> now = model_.memo().get(kOrders);
  // A list dropped from the memo leaves the cards as they are until a new one arrives.
  if (!now) return;
  // Compared before orders_ is overwritten, while the refresh waits until after, when the page
  // already holds the new list.
  const bool paid = loaded_ && orders_.value() && planTurnedPaid(*orders_.value(), *now);
  orders_ = now;
  if (paid) afterPlanChange(model_);
}

void OrdersPage::cancel(const QString& tradeNo) {
  cancelling_ += tradeNo;
  model_.request(this, cancelOrder(model_, tradeNo))
      .commit([&model = model_] { model.show("订单已取消"_t); })
      .onError([this, tradeNo](const CoreError& failure) {
        // Just a failure takes the number out again, which makes the menu item available for
        // another try.
        cancelling_ -= tradeNo;
        model_.show(failure.message);
      });
}

}  // namespace fenwa::desktop
