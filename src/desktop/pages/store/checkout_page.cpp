/*
 * Turns a plan into an order: the user picks a period, a payment method and perhaps a coupon, and
 * sees what is due. quote() works out the figures from the current choices at each reading, so
 * none of them is stored or can fall behind. submit() asks first if a working plan would be
 * replaced, place() sends the order, and afterPlacing() leads on to the cashier or leaves the
 * page. The methods come from the model's memo, so remembered ones can be used while they are
 * loaded again.
 */
#include "desktop/pages/store/checkout_page.h"

#include "desktop/design/design.h"
#include "desktop/html/html_text.h"
#include "desktop/html/html_views.h"
#include "desktop/i18n/format.h"
#include "desktop/model/shop.h"
#include "desktop/pages/store/shop_views.h"

namespace fenwa::desktop {
namespace {

using listing::kPayMethods;

constexpr Font kNote = Font::regular(12);

View heading(Text text, int above) {
  return label(std::move(text), Font::semibold(13)).padding(0, above, 0, 10);
}

// Works from the place and not from the page, so it does not need the page to exist any more. A
// direct reset has nothing to pay and leaves; otherwise the order number opens the cashier in this
// page's place. A result with neither changes nothing on the screen.
void afterPlacing(const StackPlace& place, const OrderResult& result, qint64 method) {
  AppModel& model = place.model();
  afterOrderChange(model);
  if (result.reset_direct) {
    model.show("流量已重置，正在同步节点"_t);
    afterPlanChange(model);
    place.leave();
  } else if (!result.trade_no.isEmpty()) {
    place.replace(to::Cashier{result.trade_no, true, method});
  }
}

}  // namespace

// The first period is taken from plan_ because the argument has been moved from. This needs plan_
// to be declared before period_ in the class.
CheckoutPage::CheckoutPage(AppModel& model, StorePlan plan)
    : model_(model), place_(model), plan_(std::move(plan)), period_(plan_.fromPrice()) {
  model.request(this, model.memo().load(kPayMethods))
      .busy(loadingMethods_)
      .onError([this](const CoreError& failure) {
        // Reported only when there is no method to show: remembered ones stay usable when loading
        // them again fails.
        if (methods()->isEmpty()) error_ = "支付方式加载失败：%s"_t(failure.message).str();
      });
  const View cards =
      WeightedColumns({.weights = {1, 1.25}, .spacing = 16, .stackBelow = 700}, {planCard(), payCard()});
  column(this, {ShopSubPage("确认订单"_t, {}, {}, cards)});
}

View CheckoutPage::planCard() {
  const auto line = [](const QString& feature) { return paragraph(feature, kNote, Theme::secondary); };
  // A plan whose content is blank is described by its list of features instead.
  const View description =
      plan_.content.trimmed().isEmpty() ? column(each(plan_.features, line)) : planDescription(model_, plan_);
  return shopCard(column(14, {HTMLInlineText(plan_.name, Font::semibold(18), Theme::text), description}));
}

View CheckoutPage::payCard() {
  // The period with the reset key gets an empty view and so is not offered among the tiles.
  const auto tile = [this](const PlanPeriod& period) {
    return period.key == kResetPeriod ? View() : periodTile(period);
  };
  return shopCard(
      column(0, {
                    heading("付款周期"_t, 0),
                    FlowLayout(10, each(plan_.periods, tile)),
                    heading("支付方式"_t, 16),
                    methodChoice(),
                    heading("优惠码"_t, 16),
                    couponEntry(),
                    ShopDivider(16, 14),
                    KeyValueRow("套餐金额"_t, [this] { return Format::money(quote().price); }).named("price"),
                    deductionRow("优惠抵扣"_t, [this] { return quote().discount; }).named("discount"),
                    deductionRow("余额自动抵扣"_t, [this] { return quote().balanceUsed; }).named("balance"),
                    ShopDivider(4, 14),
                    total(),
                    errorText(error_).above(8),
                }));
}

View CheckoutPage::periodTile(const PlanPeriod& period) {
  // A new period drops the applied coupon and any message about it. The typed code stays in its
  // field, so it can be applied again.
  const auto choose = [this, period] {
    period_ = period;
    coupon_ = std::nullopt;
    couponError_ = QString();
  };
  const View content =
      column(2, {label([name = period.label] { return L::translate(name); }, kNote, Theme::secondary),
                 label(Format::money(period.amount), Font::semibold(15))});
  return SelectTile([this, period] { return period_.value() == period; }, 110, content, choose)
      .named("period-" + period.key);
}

View CheckoutPage::methodChoice() {
  return rebuild(
      [this] { return methods(); },
      [this](const std::optional<QList<PayMethod>>& list) {
        // No list means that it is still loading. An empty list means that there is no online
        // payment, which does not rule out an order covered by the balance.
        if (!list) return label("正在加载支付方式…"_t, kNote, Theme::secondary);
        if (list->isEmpty())
          return paragraph("服务商还没有配置在线支付，余额足够时仍可下单。"_t, kNote, Theme::secondary);
        return methodTiles(*list, {[this] { return method(); }, [this](qint64 id) { chosenMethod_ = id; }});
      });
}

View CheckoutPage::couponEntry() {
  const auto apply = [this] { applyCoupon(); };
  // One line serves both outcomes. An applied coupon hides an older error, which is why
  // applyCoupon() need not clear couponError_ on success; with neither, the text is empty and the
  // line is hidden.
  const Text state = [this]() -> QString {
    const std::optional<Coupon>& coupon = coupon_.value();
    return coupon ? "已使用优惠码：%s"_t(coupon->name.isEmpty() ? coupon->code : coupon->name).str()
                  : couponError_.value();
  };
  const auto color = [this] { return coupon_.value() ? Theme::good : Theme::danger; };
  return column(
      6, {row({BoxField("输入优惠码"_t, couponCode_, {.onSubmit = apply}).named("coupon"),
               button("使用"_t, GhostButtonStyle.height(Theme::fieldHeight), apply)
                   .named("applyCoupon")
                   .enabled([this] { return !checkingCoupon_; })}),
          paragraph(state, kNote, color).named("couponState").visible([state] { return !state.isEmpty(); })});
}

View CheckoutPage::total() {
  const View amount =
      column(2, {label("应付金额"_t, kNote, Theme::secondary),
                 label([this] { return Format::money(quote().due); }, Font::semibold(28)).named("due")});
  // A method is needed only when something is left to pay. If the balance covers the price, due is
  // 0 and the order can go out without one; with 500 due, method() must give an id above 0.
  const auto ready = [this] {
    return !busy_ && !checkingCoupon_ && period_.value() && (quote().due < 1 || method() > 0);
  };
  const View order = button([this] { return busy_ ? "正在下单…"_t : "立即下单"_t; },
                            DialogPrimaryStyle.height(42).minWidth(150), [this] { submit(); });
  return row({.align = Align::end}, {amount, spacer(), order.named("placeOrder").enabled(ready)});
}

// Has three answers: the remembered list, nothing while a first load is running, and an empty list
// when loading has ended with nothing remembered.
std::optional<QList<PayMethod>> CheckoutPage::methods() const {
  const auto remembered = model_.memo().get(kPayMethods);
  return remembered || loadingMethods_ ? remembered : QList<PayMethod>();
}

// The user's choice wins, and a value below 0 means that none was made. With methods 3 and 7 and
// no choice the result is 3; with an empty list the negative value itself comes back, which
// total() reads as no method.
qint64 CheckoutPage::method() const {
  const QList<PayMethod> list = methods().value_or(QList<PayMethod>());
  return chosenMethod_ >= 0 || list.isEmpty() ? chosenMethod_.value() : list.front().id;
}

// A missing period or account counts as a default one, so the price rows can ask for a quote at
// any time.
Quote CheckoutPage::quote() const {
  return {period_.value().value_or(PlanPeriod()).amount, coupon_,
          model_.account().value_or(Account()).balance};
}

void CheckoutPage::applyCoupon() {
  const QString code = Format::withoutEdgeSpaces(couponCode_);
  // Enter in the field leads here even while the button is disabled, so a running check must be
  // tested again.
  if (code.isEmpty() || checkingCoupon_) return;
  model_.request(this, model_.core().checkCoupon(code, plan_.id))
      .busy(checkingCoupon_)
      .then([this, code](Coupon coupon) {
        // Not every panel repeats the code, and without it the order would go out at the full price.
        if (coupon.code.isEmpty()) coupon.code = code;
        coupon_ = coupon;
      })
      .onError([this](const CoreError& failure) {
        // A refused code also removes the coupon applied before. The price goes back to the one
        // without discount, and the message below can show.
        coupon_ = std::nullopt;
        couponError_ = failure.message;
      });
}

void CheckoutPage::submit() {
  const std::optional<Account>& account = model_.account();
  // The question is only for an account that would lose a working plan. With no account, no plan,
  // a state other than ok, or this same plan in use, the order goes out at once.
  if (!account || !account->has_plan || account->state != "ok" || plan_.current) return place();
  // The page may be closed before the user answers. The QPointer is then null, and
  // placeConfirmed() does nothing.
  model_.confirm(
      {"确认更换套餐？"_t,
       "新套餐「%s」生效后，当前「%s」将失效。"_t(HTML::plain(plan_.name), HTML::plain(account->plan_name)),
       "确认更换并下单"_t, [page = QPointer(this)] { return placeConfirmed(page); }});
}

void CheckoutPage::place() {
  // An order placed while a coupon is being checked would go out at the price before the coupon.
  if (busy_ || checkingCoupon_ || !period_.value()) return;
  // Only a coupon that has passed the check is sent; a code that is merely typed does not count.
  const QString coupon = coupon_.value().value_or(Coupon()).code;
  // Place and method are copied into the callback, so it does not touch the page. The cashier
  // opens with the method that was chosen when the order was sent, even if another has been picked
  // since.
  model_.request(this, model_.core().placeOrder(plan_.id, period_.value()->key, coupon))
      .busy(busy_)
      .errorTo(error_)
      .commit([place = place_, method = method()](const OrderResult& result) {
        afterPlacing(place, result, method);
      });
}

// The page shows the progress and any failure, so the dialog has nothing to wait for.
Task<> CheckoutPage::placeConfirmed(QPointer<CheckoutPage> page) {
  if (page) page->place();
  co_return;
}

}  // namespace fenwa::desktop
