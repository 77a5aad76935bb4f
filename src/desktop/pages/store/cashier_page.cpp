/*
 * Draws the payment of one order from a Payment object, which holds the order, the methods and the
 * stage the payment has reached; the page keeps no state beside it. A new order rebuilds the card,
 * and a change of the methods or their error rebuilds only the choice among them. Texts and
 * buttons inside are functions that ask Payment again, so they follow its progress without a
 * rebuild. Paying, checking and cancelling are handed back to Payment.
 */
#include "desktop/pages/store/cashier_page.h"

#include <algorithm>

#include "base/saturate.h"
#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/pages/store/shop_views.h"

namespace fenwa::desktop {
namespace {

// The amount given by the order wins; below 1 it is worked out. With get_amount 0, total 1000 and
// bonus 200, the text shows 1200 and names the 200 as a gift. The saturating sum stops at the
// limit of the type where a plain one would overflow.
Text credited(const Order& order) {
  const Text amount =
      Format::money(order.get_amount >= 1 ? order.get_amount : SaturatingAdd(order.total, order.bonus));
  return order.bonus >= 1 ? amount + "（含赠送 %s）"_t(Format::money(order.bonus)) : amount;
}

}  // namespace

CashierPage::CashierPage(AppModel& model, const to::Cashier& terms) : model_(model), payment_(model, terms) {
  const View content =
      rebuild([this] { return payment_.order(); },
              [this](const std::optional<Order>& order) {
                // No order means that it is still loading or has failed to load. The card gets the
                // error as a function, so it can tell the two apart as things change.
                if (!order) {
                  return loadingCard(
                      "doc.text", "正在加载订单…"_t, "订单加载失败"_t,
                      [this] { return payment_.loadError(); }, [this] { payment_.load(); });
                }
                // The order is captured by value, because the text is worked out again after the
                // builder's argument is gone.
                const View explanation =
                    paragraph([this, order] { return note(*order); }, Font::regular(12), Theme::secondary);
                return singleCard(
                    column(0, {header(*order).below(18), methodChoice(), facts(*order), ShopDivider(4, 12),
                               explanation.named("note").below(16), buttons(*order)}));
              });
  column(this, {ShopSubPage("支付订单"_t, "完成付款后会自动更新套餐与节点"_t, {}, content)});
}

View CashierPage::header(const Order& order) {
  // free is read once for each build, but isLaunched() inside the function, so the chip can go
  // from waiting for payment to waiting for the result while the order stays the same.
  const bool free = payment_.isFree();
  const Text state = [this, free] {
    return free ? "确认支付"_t : payment_.isLaunched() ? "等待付款结果"_t : "等待付款"_t;
  };
  // An order paid from the balance shows what will be taken from the balance; other orders show
  // the total still to pay.
  return orderHeader({Chip(state).named("state"), orderTitle(order)}, free ? "余额支付"_t : "待支付金额"_t,
                     free ? order.balance : order.total, 30);
}

View CashierPage::methodChoice() {
  // List and error form one key, so a change of either builds this part again.
  return rebuild(
      [this] { return std::pair(payment_.methods(), payment_.methodsError()); },
      [this](const std::pair<QList<PayMethod>, QString>& state) {
        const QList<PayMethod>& methods = state.first;
        // Tested before the size of the list, since a failed load with an empty list would
        // otherwise look like a shop with nothing to choose from.
        if (!state.second.isEmpty()) return methodsFailure();
        // Fewer than two methods leave no choice to make; methodName() still names the one in use.
        if (payment_.isFree() || methods.size() < 2) return View();
        return column(10, {label("支付方式"_t, Font::semibold(13)), methodTiles(methods, payment_.method)})
            .below(18);
      });
}

View CashierPage::methodsFailure() {
  const Text failure = [this] { return "支付方式加载失败：%s"_t(payment_.methodsError()).str(); };
  return row(10,
             {paragraph(failure, Font::regular(12), Theme::danger).named("methodsError"), spacer(),
              button("重试"_t, TextButtonStyle, [this] { payment_.loadMethods(); }).named("reloadMethods")})
      .below(18);
}

// For an order paid from the balance the deduction is passed as 0, because header() already shows
// that amount as the main figure.
View CashierPage::facts(const Order& order) {
  return column(0,
                {
                    KeyValueRow("付款方式"_t, [this] { return methodName(); }).named("methodName"),
                    order.isDeposit() ? KeyValueRow("到账金额"_t, credited(order)).named("credited") : View(),
                    KeyValueRow("订单编号"_t, order.trade_no),
                    KeyValueRow("创建时间"_t, Format::dateTime(order.created_at)),
                    deductionRow("余额抵扣"_t, payment_.isFree() ? 0 : order.balance),
                });
}

View CashierPage::buttons(const Order& order) {
  const View pay = button([this, order] { return payTitle(order); }, PrimaryButtonStyle.height(42).full(),
                          [this] { payment_.pay(); })
                       .named("pay")
                       .enabled([this] { return payment_.canPay(); });
  // Asking by hand is offered once the payment page has been opened. A payment from the balance
  // opens none and so has no such button.
  const View check =
      button("我已支付，查询状态"_t, ShopSecondaryStyle.height(42), [this] { payment_.checkNow(); })
          .named("check")
          .visible([this] { return payment_.isLaunched() && !payment_.isFree(); });
  const View footer =
      row({button("返回订单"_t, TextButtonStyle, [this] { model_.replace(to::Orders()); }), spacer(),
           button("取消订单"_t, TextButtonStyle, [this] { payment_.askToCancel(); }).named("cancelOrder")});
  return column(10, {row(10, {pay, check}), footer});
}

QString CashierPage::methodName() const {
  if (payment_.isFree()) return "余额支付"_t;
  const auto chosen = std::ranges::find(payment_.methods(), payment_.method.value(), &PayMethod::id);
  // The test for the end comes first, so that the name is read only from a method that was found.
  // An unknown id and a method without a name both give the general text.
  return chosen == payment_.methods().end() || chosen->name.isEmpty() ? "在线支付"_t.str() : chosen->name;
}

// The order of the cases matters: payment from the balance rules out the texts about the browser,
// and while polling runs its text wins over the one for an opened page.
QString CashierPage::note(const Order& order) const {
  if (payment_.isFree())
    return "确认后将从账户余额扣除 %s，套餐立即开通，无需跳转支付页面。"_t(Format::money(order.balance));
  if (payment_.isPolling()) {
    return order.isDeposit() ? "正在等待支付结果，付款后余额会自动到账。"_t
                             : "正在等待支付结果，完成付款后会自动更新套餐与节点。"_t;
  }
  return payment_.isLaunched() ? "已在浏览器中打开支付页面，付款后回到这里即可。"_t
                               : "点击“去支付”将在浏览器中打开支付页面。"_t;
}

// A payment in progress comes first, whichever kind it is. The total is part of the title only
// when the button leads to the browser.
QString CashierPage::payTitle(const Order& order) const {
  if (payment_.isPaying()) return payment_.isFree() ? "正在支付…"_t : "正在打开支付…"_t;
  if (payment_.isFree()) return "确认余额支付"_t;
  return (payment_.isLaunched() ? "重新打开支付 "_t : "去支付 "_t) + Format::money(order.total);
}

}  // namespace fenwa::desktop
