/*
 * Small building blocks shared by the store pages: rows, chips, headers, cards and method tiles.
 * They keep no state of their own; what can change comes in as callables or two-way values, which
 * the built views hold on to.
 */
#include "desktop/pages/store/shop_views.h"

#include "base/saturate.h"
#include "desktop/design/design.h"
#include "desktop/html/html_text.h"
#include "desktop/html/html_views.h"
#include "desktop/i18n/format.h"

namespace fenwa::desktop {

// The row is built even for a zero amount and merely hidden, so it can appear later when `cents`
// rises to 1 or more.
View deductionRow(Text key, Value<qint64> cents) {
  const auto applies = [cents] { return cents() >= 1; };
  return KeyValueRow(
             std::move(key), [cents] { return "− " + Format::money(cents()); }, Theme::good)
      .visible(applies);
}

// The total excludes what the balance paid, so 2500 plus 500 gives 3000. A sum too large for
// qint64 stops at its limit instead of overflowing.
qint64 fullAmount(const Order& order) { return SaturatingAdd(order.total, order.balance); }

// Titles may hold HTML, which a plain label would show as markup.
QString plainTitle(const Order& order) { return HTML::plain(order.title()); }

View statusChip(const Order& order) {
  const Color color = order.isPending() ? Theme::danger : order.isPaid() ? Theme::good : Theme::secondary;
  return Chip([status = order.status] { return Order::statusText(status); }, color).named("status");
}

View orderTitle(const Order& order) {
  return paragraph([order] { return plainTitle(order); }, Font::semibold(15));
}

View orderHeader(const Views& lines, Text caption, qint64 cents, double amountSize) {
  const View amount = column({.spacing = 2, .align = Align::end},
                             {label(std::move(caption), Font::regular(12), Theme::secondary),
                              label(Format::money(cents), Font::semibold(amountSize)).named("amount")});
  return row({.spacing = 12, .align = Align::start}, {column(10, lines).grow(), amount});
}

// An empty `error` means still loading, so a caller has to clear it when retrying and set a
// non-empty message on failure.
View loadingCard(const QString& icon, Text loading, Text failed, Text error, Action retry) {
  return when([error] { return error.isEmpty(); }, [=] { return EmptyCard(icon, loading, "请稍候。"_t); },
              [=] { return EmptyCard("exclamationmark.triangle", failed, error, "重试"_t, retry); });
}

View singleCard(View content) { return shopCard(content, 24, 22).maxWidth(560).aligned(Qt::AlignHCenter); }

View planDescription(AppModel& model, const StorePlan& plan) {
  return HTMLBlockView(
      plan.content, {.size = 12, .color = Theme::secondary, .lineHeight = 1.6},
      {[&model] { return model.info().website; }, [&model](const QString& link) { model.open(link); }});
}

// The outer lambda runs while the tiles are built and may capture by reference. The inner ones run
// later and therefore copy `chosen`, the id and the method.
View methodTiles(const QList<PayMethod>& methods, TwoWay<qint64> chosen) {
  return FlowLayout(10, each(methods, [&](const PayMethod& method) {
                      const qint64 id = method.id;
                      return SelectTile([chosen, id] { return chosen.get() == id; }, 0,
                                        label([method] { return method.label(); }, Font::medium(13)),
                                        [chosen, id] { chosen.set(id); })
                          .named("method-" + QString::number(id));
                    }));
}

}  // namespace fenwa::desktop
