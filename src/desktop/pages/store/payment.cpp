/*
 * Takes an order from loading through checkout to the page that follows. load() sorts it by
 * status: a paid or closed order is finished at once, a pending one is stored and its payment
 * methods fetched, after which pay() may run unasked. pay() either learns that the order is paid
 * or opens a web page and starts the watch, whose answers go through poll(). The commit steps
 * capture copies and no `this`, so they do not depend on the Payment still existing.
 */
#include "desktop/pages/store/payment.h"

#include "desktop/model/shop.h"

namespace fenwa::desktop {
namespace {

constexpr char kFirstPayment[] = "firstPayment";
constexpr char kOutcome[] = "outcome";

void finishPaid(const StackPlace& place, bool deposit) {
  AppModel& model = place.model();
  // Several answers may report the payment; the claim lets one of them show the message and
  // refresh the model.
  if (place.claim(kOutcome)) {
    model.show(deposit ? "充值成功，余额已更新"_t : "支付成功，正在同步套餐与节点"_t);
    deposit ? model.loadAccount() : afterPlanChange(model);
    // A list in which this order is still unpaid must not be shown again.
    model.memo().forget(listing::kOrders);
  }
  // Forgetting the list also dropped the answer that the page now shown may be waiting for.
  if (!place.isOnTop()) return refreshPendingOrder(model);
  model.navigate(Page::account);
  model.push(to::Orders());
}

void finishClosed(const StackPlace& place, const QString& tradeNo) {
  afterOrderChange(place.model());
  place.replace(to::OrderDetail{tradeNo});
}

}  // namespace

Payment::Payment(AppModel& model, const to::Cashier& terms)
    : method(terms.method),
      model_(model),
      place_(model),
      tradeNo_(terms.tradeNo),
      autoPay_(terms.autoPay),
      watch_(model.scheduler(), [this](QProperty<bool>& asking) {
        poll(model_.request(this, model_.core().orderStatus(tradeNo_)).busy(asking).quiet());
      }) {
  load();
}

void Payment::load() {
  model_.request(this, model_.core().order(tradeNo_))
      .errorTo(loadError_)
      .commit([place = place_, tradeNo = tradeNo_](const Order& order) {
        if (order.isPaid()) return finishPaid(place, order.isDeposit());
        if (!order.isPending()) finishClosed(place, tradeNo);
      })
      .then([this](const Order& order) {
        if (!order.isPending()) return;
        order_ = order;
        loadMethods();
      });
}

// Needs a loaded order, since order() is dereferenced below.
void Payment::pay() {
  if (paying_) return;
  // The result is ignored on purpose: a payment started by hand uses up the claim, so payIfAsked()
  // cannot start another later.
  place_.claim(kFirstPayment);
  model_.request(this, model_.core().checkout(tradeNo_, method))
      .busy(paying_)
      .commit([place = place_, deposit = order()->isDeposit()](const CheckoutResult& result) {
        if (result.paid) finishPaid(place, deposit);
      })
      .then([this](const CheckoutResult& result) {
        if (result.paid) return;
        // Returns before launched_ and the watch are set, as no payment can follow from an address
        // that was not opened.
        if (!webURL(result.url)) return model_.show("支付方式返回了无法打开的地址，请更换支付方式"_t);
        model_.open(result.url);
        launched_ = true;
        watch_.start();
        model_.show("完成付款后回到这里，将自动查询结果"_t);
      });
}

void Payment::checkNow() {
  poll(model_.request(this, model_.core().orderStatus(tradeNo_)).then([this](const OrderStatus& answer) {
    // An Order with nothing but a status, made to use its status tests. It cannot tell a deposit,
    // which is why poll() takes that from the loaded order.
    const Order now{.status = answer.status};
    if (!now.isPaid() && !now.isClosed()) model_.show("尚未收到付款结果，请稍后再查询"_t);
  }));
}

void Payment::askToCancel() {
  model_.confirm({"取消这笔订单？"_t, "取消后将无法继续支付此订单，已抵扣的账户余额会自动退回。"_t,
                  "确认取消"_t, [payment = QPointer(this), place = place_, tradeNo = tradeNo_] {
                    return cancel(payment, place, tradeNo);
                  }});
}

void Payment::loadMethods() {
  methodsError_ = QString();
  model_.request(this, model_.core().payMethods())
      .then([this](const std::optional<QList<PayMethod>>& answer) {
        methods_ = answer.value_or(QList<PayMethod>());
        // A method that came with the terms is kept. With -1 and a list of ids 4 and 7, method
        // becomes 4.
        if (method < 1 && !methods().isEmpty()) method = methods().front().id;
        payIfAsked();
      })
      .onError([this](const CoreError& failure) {
        // Without this the page would only show a button that stays disabled.
        methodsError_ = failure.message;
        // A method given beforehand can still be paid with, even though the list failed.
        payIfAsked();
      });
}

void Payment::payIfAsked() {
  // The claim must come last: tested earlier, it would be spent while no method is known yet.
  if (autoPay_ && order()->total > 0 && method > 0 && place_.claim(kFirstPayment)) pay();
}

void Payment::poll(Request<OrderStatus>& request) {
  request.commit(
      [place = place_, tradeNo = tradeNo_, deposit = order()->isDeposit()](const OrderStatus& answer) {
        const Order now{.status = answer.status};
        if (now.isPaid()) finishPaid(place, deposit);
        if (now.isClosed() && place.claim(kOutcome)) {
          place.model().show("此订单已关闭"_t);
          finishClosed(place, tradeNo);
        }
      });
}

// Static, with parameters by value, because the Payment may be gone by the time the user confirms
// or the request ends. After the co_await just the copies are used.
Task<> Payment::cancel(QPointer<Payment> payment, StackPlace place, QString tradeNo) {
  if (payment) payment->watch_.stop();
  co_await cancelOrder(place.model(), tradeNo);
  place.replace(to::OrderDetail{tradeNo});
}

}  // namespace fenwa::desktop
