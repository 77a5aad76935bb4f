/*
 * Shows the plans on sale as a grid of cards, whose buttons open the checkout. The plans come
 * through the memo: load() asks for them, one follower copies what the memo holds into plans_, and
 * the grid is rebuilt from plans_. That copy outlives the memo's entry, so the cards stay while a
 * second follower fetches the plans again. error_ is seen only in the loading card, which stands
 * in for the grid until the first list has arrived.
 */
#include "desktop/pages/store/store_page.h"

#include "desktop/design/design.h"
#include "desktop/html/html_views.h"
#include "desktop/i18n/format.h"
#include "desktop/pages/store/shop_views.h"

namespace fenwa::desktop {
namespace {

using listing::kPlans;

constexpr Font kNote = Font::regular(12);
constexpr qsizetype kMostFeatures = 8;

// Takes at most the first eight of the plan's own features. A plan that lists none gets lines made
// from its limits, each left out at zero: 100 GB and 3 devices give two lines, 100 GB and 0
// devices give one.
std::vector<Text> features(const StorePlan& plan) {
  const QStringList own = plan.features.mid(0, kMostFeatures);
  std::vector<Text> lines(own.begin(), own.end());
  if (own.isEmpty() && plan.traffic_gb > 0) lines.push_back("流量 %s GB"_t(QString::number(plan.traffic_gb)));
  if (own.isEmpty() && plan.devices > 0) lines.push_back("同时在线 %d 台设备"_t(plan.devices));
  return lines;
}

View sellingPoints(AppModel& model, const StorePlan& plan) {
  // The full description needs both a text that is not blank and a list of features. With either
  // missing, the card falls back on the ticked lines.
  if (!plan.content.trimmed().isEmpty() && !plan.features.isEmpty()) return planDescription(model, plan);
  return column(
      7, each(features(plan), [](const Text& line) {
        // The tick is as tall as one line of the note font, so in a row aligned to the start it
        // stays beside the first line of a paragraph that wraps.
        const View check = symbol("checkmark", Font::semibold(11), Theme::good).height(kNote.lineHeight());
        return row({.align = Align::start}, {check, paragraph(line, kNote, Theme::secondary)}).maxWidth(300);
      }));
}

// What follows a price: "per month" rather than the period's name, which reads as a heading ("Monthly"),
// where the language has a phrase for it.
Text perPeriod(const PlanPeriod& period) {
  return [label = period.label] {
    const QString phrase = " / " + label;
    const QString translated = L::translate(phrase);
    // A lookup that returns the phrase unchanged counts as having no translation. Then only the
    // period's name is translated, and the slash is put before it.
    return translated != phrase ? translated : " / " + L::translate(label);
  };
}

View startingPrice(const StorePlan& plan) {
  const std::optional<PlanPeriod> from = plan.fromPrice();
  if (!from) return label("暂不可购买"_t, kNote, Theme::secondary);
  return row({.spacing = 0, .align = Align::baseline},
             {label(Format::price(from->amount), Font::semibold(24)), label(perPeriod(*from), kNote)});
}

View actionButton(AppModel& model, const StorePlan& plan) {
  // The order of the cases matters: a current plan that is sold out reads as sold out, even if it
  // could be renewed.
  const Text title = plan.sold_out   ? "已售罄"_t
                     : !plan.current ? "选择套餐"_t
                     : plan.renew    ? "续费"_t
                                     : "不可续费"_t;
  // `plan` is captured by value because the click comes long after this call, when the list it
  // came from may have been replaced. The conditions for enabling match the titles, and add that
  // there must be a price, since a plan without one has nothing to check out.
  return button(title, PrimaryButtonStyle, [&model, plan] { model.push(to::Checkout{plan}); })
      .named("buy-" + QString::number(plan.id))
      .enabled(plan.fromPrice() && !plan.sold_out && (!plan.current || plan.renew));
}

View PlanCard(AppModel& model, const StorePlan& plan) {
  const View name = row(10, {HTMLInlineText(plan.name, Font::semibold(18), Theme::text).grow(),
                             plan.current ? Chip("当前套餐"_t, Theme::good) : View()});
  const View withdrawn = plan.hidden ? label("已停售，仅支持续费"_t, kNote, Theme::secondary) : View();
  const View description = column({withdrawn, sellingPoints(model, plan)})
                               .minHeight(120)
                               .padding(0, plan.hidden ? 6 : 14, 0, plan.hidden ? 24 : 16);
  const View offer = row({.align = Align::end}, {startingPrice(plan), spacer(), actionButton(model, plan)});
  // The spacer takes any spare height, which keeps the price and the button at the bottom of a
  // card that is taller than its content.
  return shopCard(column(0, {name, description, spacer(), offer})).named("plan-" + QString::number(plan.id));
}

}  // namespace

StorePage::StorePage(AppModel& model) : model_(model) {
  const auto remembered = [&model] { return model.memo().get(kPlans); };
  follow(this, Value<std::optional<QList<StorePlan>>>(remembered), [this](const auto& plans) {
    // An entry that has vanished from the memo is ignored, so plans_ never goes back to having no
    // value once it has been filled.
    if (!plans) return;
    plans_ = plans;
    error_ = QString();
  });
  load();
  // Lost means that the memo has no plans, no request is running and no error stands. Without the
  // test of the error, a failed fetch would count as a loss again and start the next one, over and
  // over; with it, the user's retry ends the wait.
  follow(this,
         Value<bool>([this, remembered] { return !remembered() && !loading_ && error_.value().isEmpty(); }),
         [this](bool lost) {
           if (lost) load();
         });

  const View titles = column(2, {label("商店"_t, Font::semibold(24)).named("title"),
                                 label("选好套餐，下一步即可下单"_t, kNote, Theme::secondary)});
  const View orders =
      button("我的订单"_t, GhostButtonStyle, [&model] { model.push(to::Orders()); }).named("orders");
  // Only the body is rebuilt when plans_ changes; the title and the buttons are made once.
  column(this, {PageScaffold(row({titles, spacer(), orders, ShopSupportButton()}).below(14),
                             rebuild([this] { return plans_.value(); },
                                     [this](const auto& plans) { return body(plans); }))});
}

View StorePage::body(const std::optional<QList<StorePlan>>& plans) {
  // No value means that nothing has arrived yet, while an empty list is an answer: the shop has no
  // plans. They must be told apart in this order, since the list can be read only if there is one.
  if (!plans) return loadingCard("bag", "正在加载套餐…"_t, "套餐加载失败"_t, error_, [this] { load(); });
  if (plans->isEmpty()) return EmptyCard("bag", "暂无可购买的套餐"_t, "服务商还没有上架套餐。"_t);
  return UniformCardGrid(330, 2, 14,
                         each(*plans, [this](const StorePlan& plan) { return PlanCard(model_, plan); }));
}

void StorePage::load() {
  error_ = QString();
  model_.request(this, model_.memo().load(kPlans)).busy(loading_).onError([this](const CoreError& failure) {
    // A failure is dropped while the memo still has plans, because there is something to show.
    if (!model_.memo().get(kPlans)) error_ = failure.message;
  });
}

}  // namespace fenwa::desktop
