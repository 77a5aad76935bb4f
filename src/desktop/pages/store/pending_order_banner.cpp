/*
 * Builds a pressable strip for the pending order that the model reports, or an empty view when
 * there is none. The rebuild connects the two, so the strip follows changes of that order.
 */
#include "desktop/pages/store/pending_order_banner.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/model/shop.h"
#include "desktop/pages/store/shop_views.h"

namespace fenwa::desktop {
namespace {

// The texts and the action hold copies of what they need from the order, but the model by
// reference, so it must outlive the view. The amount is order.total, what is still to be paid,
// without the part covered by the balance.
View banner(AppModel& model, const Order& order) {
  const Text summary = [order] {
    return "有一笔待支付订单 · %s"_t(plainTitle(order)) + " · " + Format::money(order.total);
  };
  const View content = row(0, {symbol("doc.text", Font::regular(13), Theme::link).width(15), gap(8),
                               label(summary, Font::medium(12), Theme::link), spacer(12),
                               label("继续支付"_t, Font::semibold(12), Theme::link).hug(), gap(4),
                               symbol("chevron.right", Font::semibold(10), Theme::link)});
  const auto pay = [&model, tradeNo = order.trade_no] { model.push(to::Cashier{tradeNo}); };
  return pressable(content.padding(15, 12), pay, Surface{10, Theme::accentSoft, Theme::border},
                   Surface{10, Theme::border, Theme::border})
      .named("pendingOrder");
}

}  // namespace

View PendingOrderBanner(AppModel& model) {
  return rebuild(
      [&model] { return pendingOrder(model); },
      [&model](const std::optional<Order>& order) { return order ? banner(model, *order) : View(); });
}

}  // namespace fenwa::desktop
