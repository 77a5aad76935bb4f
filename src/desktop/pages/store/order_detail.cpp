/*
 * Shows one order with its amounts and, while it is unpaid, buttons to pay or cancel it. The view
 * is rebuilt from order_, which load() replaces with every successful answer; the constructor, the
 * retry button, the timer and a finished cancellation call load(). A dialog and a page wrap this
 * same view: the dialog hands over an order it already has, the page just a trade number that must
 * be fetched first.
 */
#include "desktop/pages/store/order_detail.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/model/shop.h"
#include "desktop/pages/store/shop_views.h"

namespace fenwa::desktop {
namespace {

constexpr Font kNote = Font::regular(12);

// An amount below 1 gives an empty view, so an order without a fee or a refund has no such row.
View chargeRow(Text key, qint64 cents) {
  return cents >= 1 ? KeyValueRow(std::move(key), Format::money(cents)) : View();
}

View facts(const Order& order) {
  const Text period = [name = order.period_label] { return L::translate(name); };
  const Text totalKey = order.isPending() ? "待支付"_t : "实付"_t;
  return column(
      0, {
             KeyValueRow("订单编号"_t, order.trade_no),
             KeyValueRow("创建时间"_t, Format::dateTime(order.created_at)),
             order.period_label.isEmpty() ? View() : KeyValueRow("付款周期"_t, period),
             deductionRow("优惠抵扣"_t, order.discount),
             deductionRow("余额抵扣"_t, order.balance),
             deductionRow("旧套餐折抵"_t, order.surplus),
             chargeRow("手续费"_t, order.handling),
             chargeRow("已退款"_t, order.refund),
             order.isClosed()
                 ? View()
                 : KeyValueRow(totalKey, Format::money(order.total), Theme::text, true, 14).named("total"),
         });
}

}  // namespace

OrderDetailView::OrderDetailView(AppModel& model, QString tradeNo, std::optional<Order> known, Action pay)
    : model_(model),
      tradeNo_(std::move(tradeNo)),
      pay_(std::move(pay)),
      order_(std::move(known)),
      watch_(model.scheduler(), [this](QProperty<bool>& asking) {
        if (mayChange()) load(asking);
      }) {
  // A known order that can no longer change is not fetched. The watch starts regardless, but its
  // rounds ask for nothing while mayChange() is false.
  if (!order_.value() || mayChange()) load(loading_);
  watch_.start();

  const auto waiting = [] { return label("正在加载订单…"_t, kNote, Theme::secondary); };
  const auto failed = [this] {
    return EmptyCard("exclamationmark.triangle", "订单加载失败"_t, error_, "重试"_t,
                     [this] { load(loading_); });
  };
  column(this, {rebuild([this] { return order_.value(); },
                        [=, this](const std::optional<Order>& order) {
                          // The waiting and failure views appear just while order_ is empty. A
                          // failed re-read leaves order_ alone, so the last known content stays on
                          // screen.
                          return order ? content(*order) : when(loading_, waiting, failed);
                        })});
}

View OrderDetailView::content(const Order& order) {
  const bool activating = order.isPaid() && order.mayChange();
  const View progress =
      activating ? paragraph("付款已收到，正在开通套餐…"_t, kNote, Theme::secondary) : View();
  // A pending order shows what is left to pay, any other the full amount with the balance part
  // added back: total 3000 and balance 500 show as 3000 while pending and as 3500 afterwards.
  const View header = orderHeader({statusChip(order), orderTitle(order), progress},
                                  order.isPending() ? "应付金额"_t : "订单金额"_t,
                                  order.isPending() ? order.total : fullAmount(order), 28);
  return column(
      0, {header, ShopDivider(16, 14), facts(order), order.isPending() ? buttons().above(12) : View()});
}

View OrderDetailView::buttons() {
  return row(10, {button([this] { return cancelling_ ? "正在取消…"_t : "取消订单"_t; },
                         GhostButtonStyle.height(42), [this] { cancel(); })
                      .named("cancelOrder")
                      .enabled([this] { return !cancelling_; }),
                  spacer(),
                  button("继续支付"_t, DialogPrimaryStyle.height(42).minWidth(140), pay_).named("continue")});
}

void OrderDetailView::load(QProperty<bool>& asking) {
  model_.request(this, model_.core().order(tradeNo_))
      .busy(asking)
      .errorTo(error_)
      .then([this](const Order& now) {
        // Must be read before order_ is overwritten. Without an earlier order it equals `now`, so
        // a first read sets off neither refresh. A paid deposit changes no plan and falls to the
        // second branch, as does an order that was closed.
        const Order before = order_.value().value_or(now);
        order_ = now;
        if (!before.isPaid() && now.isPaid() && !now.isDeposit()) {
          afterPlanChange(model_);
        } else if (before.status != now.status) {
          afterOrderChange(model_);
        }
      });
}

void OrderDetailView::cancel() {
  if (cancelling_) return;
  // The re-read that follows a cancellation holds cancelling_ as well, so the button is also
  // disabled while the new status is awaited.
  model_.request(this, cancelOrder(model_, tradeNo_))
      .busy(cancelling_)
      .commit([&model = model_] { model.show("订单已取消"_t); })
      .then([this] { load(cancelling_); });
}

OrderDetailDialog::OrderDetailDialog(AppModel& model, const Order& order) {
  const auto pay = [this, &model, tradeNo = order.trade_no] {
    closeDialog(this);
    model.push(to::Cashier{tradeNo});
  };
  column(this,
         {column(0, {ShopDialogHeader("订单详情"_t), new OrderDetailView(model, order.trade_no, order, pay)})
              .padding(24)});
}

OrderDetailPage::OrderDetailPage(AppModel& model, const QString& tradeNo) {
  // The cashier takes the place of this page, whereas the dialog closes itself and pushes the
  // cashier.
  const auto pay = [&model, tradeNo] { model.replace(to::Cashier{tradeNo}); };
  column(this, {ShopSubPage("订单详情"_t, {}, {},
                            singleCard(new OrderDetailView(model, tradeNo, std::nullopt, pay)))});
}

}  // namespace fenwa::desktop
