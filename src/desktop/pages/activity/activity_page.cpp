#include "desktop/pages/activity/activity_page.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/pages/activity/connection_list.h"

namespace fenwa::desktop {
namespace {

constexpr std::chrono::seconds kRefreshPeriod{2};
constexpr char kSymbol[] = "waveform.path.ecg";

enum class Content { disconnected, idle, noMatch, connections };

}  // namespace

ActivityPage::ActivityPage(AppModel& model) : model_(model) {
  const View note =
      paragraph("关闭后代理保持开启，应用可能自动重新建立连接。"_t, Font::regular(12), Theme::secondary);
  column(this, {column(0, {LookPageHeader("连接活动"_t).above(4), tools().below(14),
                           column({list()}).growDown(), note.padding(2, 12, 0, 0)})
                    .padding(24, 16, 24, 20)});
  follow(this, Value<bool>([&model] { return model.connected(); }), [this](bool) { load(); });
  model.poll(this, kRefreshPeriod, [this] { load(); });
}

View ActivityPage::tools() {
  return row(14, {BoxField("搜索域名、IP、应用或节点"_t, search_).named("search"),
                  label([this] { return "连接中 %d"_t(items_.value().size()); }, Font::regular(12).tabular(),
                        Theme::secondary)
                      .named("count")
                      .hug(),
                  button("关闭全部连接"_t, GhostButtonStyle, [this] { closeConnection({}); })
                      .named("closeAll")
                      .enabled([this] { return model_.connected() && !items_.value().isEmpty(); })});
}

View ActivityPage::list() {
  const auto content = [this] {
    if (!model_.connected()) return Content::disconnected;
    if (!shown().isEmpty()) return Content::connections;
    return query().isEmpty() ? Content::idle : Content::noMatch;
  };
  return rebuild(content, [this](Content now) {
    switch (now) {
      case Content::disconnected:
        return LookEmpty(kSymbol, "尚未连接"_t, "连接后可在这里查看实时连接。"_t, "返回首页"_t,
                         [this] { model_.navigate(Page::connect); });
      case Content::idle:
        return LookEmpty(kSymbol, "暂无连接"_t, "打开网页或应用后，连接会显示在这里。"_t);
      case Content::noMatch:
        return LookEmpty(kSymbol, "没有匹配的连接"_t, "换个关键词试试。"_t);
      case Content::connections:
        break;
    }
    auto* rows = new ConnectionList([this] { return shown(); }, loadedAt_,
                                    [this](const QString& id) { closeConnection(id); });
    return card(View(rows).named("connections").accessibleName("连接活动"_t).padding(1, 4));
  });
}

void ActivityPage::load() {
  if (!model_.connected()) {
    items_ = QList<ConnItem>();
    return;
  }
  model_.request(this, model_.core().connections()).quiet().then([this](QList<ConnItem> answer) {
    answer.removeIf([](const ConnItem& item) { return !item.live; });
    items_ = std::move(answer);
    loadedAt_ = model_.scheduler().now();
  });
}

void ActivityPage::closeConnection(const QString& id) {
  model_.request(this, model_.core().closeConnection(id))
      .then([this] { load(); })
      .onError([this](const CoreError&) { load(); });
}

QString ActivityPage::query() const { return Format::withoutEdgeSpaces(search_); }

QList<ConnItem> ActivityPage::shown() const {
  QList<ConnItem> matching = items_;
  if (const QString wanted = query(); !wanted.isEmpty()) {
    matching.removeIf([&](const ConnItem& item) {
      return !QString(item.host + ' ' + item.process + ' ' + item.route)
                  .contains(wanted, Qt::CaseInsensitive);
    });
  }
  return matching;
}

}  // namespace fenwa::desktop
