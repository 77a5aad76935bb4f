/*
 * Shows the current plan beside a table of daily traffic. The plan column is rebuilt from the
 * model's account, while the table is drawn from the traffic listing in the memo. Opening the page
 * runs loadDays, which decides whether a stored list will do; later fetches go through refresh,
 * which the table's button and ListingView share. Byte counts are added with saturation, so huge
 * values stop at the limit and do not wrap around.
 */
#include "desktop/pages/wallet/traffic_page.h"

#include "base/saturate.h"
#include "desktop/design/design.h"
#include "desktop/html/html_views.h"
#include "desktop/i18n/format.h"
#include "desktop/model/shop.h"
#include "desktop/pages/listing_view.h"
#include "desktop/pages/plan_facts.h"

namespace fenwa::desktop {
namespace {

constexpr Font kSmall = Font::regular(12);
// Limits the rows, not the sum for the month.
constexpr qsizetype kDaysShown = 31;

// A list that was empty is asked for again: it has no button to refresh it with.
Task<> loadDays(Memo& memo) {
  // The stored list has to be read first, because the next line judges by what the memo holds. A
  // list that is missing counts as empty, so it is forced too.
  co_await memo.loadCached(listing::kTraffic);
  const bool empty = memo.get(listing::kTraffic).value_or(QList<DayTraffic>()).isEmpty();
  co_await memo.load(listing::kTraffic, empty);
}

// Divides by 2 to the power of 30: 1610612736 bytes become 1.50.
QString gigabytes(qint64 bytes) { return Format::fixed(std::ldexp(static_cast<double>(bytes), -30), 2); }

// An ISO date cut to seven characters leaves the year and month, and a day counts when its date
// begins with them. The month is the one in local time, and the days may come in any order.
qint64 monthTotal(const QList<DayTraffic>& days, Scheduler::Time now) {
  // QDate is Gregorian whatever the user's calendar, like the core's dates.
  const QString month =
      QDateTime::fromMSecsSinceEpoch(now.time_since_epoch().count()).date().toString(Qt::ISODate).left(7);
  qint64 total = 0;
  for (const DayTraffic& day : days) {
    if (day.date.startsWith(month)) total = SaturatingAdd(total, SaturatingAdd(day.up, day.down));
  }
  return total;
}

View fact(Text caption, Text value) {
  return column(2, {label(std::move(caption), kSmall, Theme::secondary),
                    label(std::move(value), Font::medium(14))})
      .grow();
}

// The reset button asks the model whether a reset is offered through a function, so its visibility
// is not fixed when the card is built.
View planCard(AppModel& model, const Account& account) {
  return shopCard(column(
      14, {
              HTMLInlineText(account.plan_name.isEmpty() ? Text("当前套餐"_t) : Text(account.plan_name),
                             Font::semibold(18), Theme::text),
              column({label("已用 %s / %s GB"_t(Format::gb(account.used), Format::gb(account.total)), kSmall,
                            Theme::secondary),
                      UsageMeter(usedRatio(account))}),
              row(24, {fact("到期时间"_t, expiryText(account)), fact("下次重置"_t, resetText(account))}),
              button("重置流量"_t, GhostButtonStyle.compact(), [&model] { resetTraffic(model); })
                  .above(2)
                  .visible([&model] { return trafficResetOffered(model); }),
          }));
}

// An empty description gives an empty view, not a card with a title alone. The website is looked
// up through a function when it is needed, not copied here.
View descriptionCard(AppModel& model, const QString& html) {
  if (html.isEmpty()) return {};
  return shopCard(column(12, {label("套餐说明"_t, Font::semibold(15)),
                              HTMLBlockView(html, {.size = 12, .color = Theme::secondary, .lineHeight = 1.6},
                                            {[&model] { return model.info().website; },
                                             [&model](const QString& link) { model.open(link); }})}));
}

// Heading and days go through the same weights, which keeps their columns in line. The date is
// aligned left and the numbers right, in tabular figures; index 3, the day's total, is set bolder
// outside the heading.
View tableRow(const std::array<Text, 4>& cells, bool header) {
  const auto cell = [header](const Text& text, int index) {
    const Font font = header ? kSmall : index == 3 ? Font::semibold(13) : Font::regular(13);
    return label(text, font.tabular(), header ? Theme::secondary : Theme::text,
                 {.align = index == 0 ? Qt::AlignLeft : Qt::AlignRight, .minScale = 0.8});
  };
  return WeightedColumns({.weights = {1.2, 1, 1, 1}, .spacing = 4, .centered = true}, each(cells, cell))
      .padding(0, header ? 10 : 12);
}

// The date is copied first because replace changes the string in place.
View dayRow(const DayTraffic& day) {
  return tableRow({QString(day.date).replace('-', '/'), gigabytes(day.up), gigabytes(day.down),
                   gigabytes(SaturatingAdd(day.up, day.down))},
                  false);
}

}  // namespace

// Without an account, or with one whose state is "none", the plan column is empty; the traffic
// table does not depend on it.
TrafficPage::TrafficPage(AppModel& model) : model_(model) {
  const View plan = rebuild([&model] { return model.account(); },
                            [&model](const std::optional<Account>& account) -> View {
                              if (!account || account->state == "none") return {};
                              return column(16, {planCard(model, *account),
                                                 descriptionCard(model, account->plan_content.trimmed())});
                            });
  const View days = ListingView(
      model, listing::kTraffic, {"chart.bar", "正在加载流量明细…"_t}, error_, [this] { refresh(); },
      [this](const QList<DayTraffic>& list) { return usage(list); });
  column(this,
         {ShopSubPage("流量用量"_t, "随时查看用量，提前安排续费"_t, {},
                      WeightedColumns({.weights = {1, 1}, .spacing = 16, .stackBelow = 700}, {plan, days}))});
  // This first load does not set refreshing_, so the refresh button is not disabled by it.
  model.request(this, loadDays(model.memo())).errorTo(error_);
}

View TrafficPage::usage(const QList<DayTraffic>& days) {
  if (days.isEmpty()) return EmptyCard("chart.bar", "暂无流量记录"_t, "使用后，每日用量会显示在这里。"_t);
  const View refreshButton = button([this] { return refreshing_ ? "正在刷新…"_t : "刷新明细"_t; },
                                    TextButtonStyle, [this] { refresh(); })
                                 .named("refresh")
                                 .enabled([this] { return !refreshing_; });
  // Given 40 days, the table shows the first 31, but the total is taken from the whole list and
  // can include days without a row.
  return shopCard(
      column(0, {
                    row({label("每日流量明细"_t, Font::semibold(15)), spacer(), refreshButton}).below(8),
                    tableRow({"日期"_t, "上传 (GB)"_t, "下载 (GB)"_t, "用量 (GB)"_t}, true),
                    column(0, each(days.mid(0, kDaysShown), dayRow)).named("days"),
                    ShopDivider(8, 12),
                    KeyValueRow("本月合计"_t, gigabytes(monthTotal(days, model_.scheduler().now())) + " GB",
                                Theme::text, true, 16),
                }));
}

// Returns at once if a refresh is running, whichever control asked for it. The old error is
// cleared before the new request, so that it does not outlast a success.
void TrafficPage::refresh() {
  if (refreshing_) return;
  error_ = QString();
  model_.request(this, model_.memo().load(listing::kTraffic, true))
      .busy(refreshing_)
      .then([this] { model_.show("流量明细已刷新"_t); })
      .onError([this](const CoreError& failure) {
        // The message is kept for the listing view. When the memo still has a list, a toast tells
        // of the failure as well.
        error_ = failure.message;
        if (model_.memo().get(listing::kTraffic)) model_.show(failure.message);
      });
}

}  // namespace fenwa::desktop
