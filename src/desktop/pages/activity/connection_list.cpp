#include "desktop/pages/activity/connection_list.h"

#include <QPainter>

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/model/links.h"

namespace fenwa::desktop {
namespace {

constexpr int kRowHeight = 57;
constexpr int kInset = 17;
constexpr Font kRouteFont = Font::medium(12);
constexpr Font kTrafficFont = Font::regular(11).tabular();

QString protocolLabel(const ConnItem& item) {
  const QString protocol = item.protocol.toUpper();
  if (protocol.isEmpty()) return item.network.toUpper();
  return protocol == "TLS" ? "HTTPS" : protocol;
}

}  // namespace

ConnectionList::ConnectionList(Value<QList<ConnItem>> items, Value<Scheduler::Time> now,
                               std::function<void(const QString&)> onClose)
    : ItemGrid(1, kRowHeight), onClose_(std::move(onClose)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  const auto shown = [items, now] { return std::tuple(items(), now(), L::current()); };
  follow(this, Value<decltype(shown())>(shown),
         [this](const auto& fresh) { changeItems([&] { std::tie(items_, now_, std::ignore) = fresh; }); });
}

QString ConnectionList::describe(int item) const {
  const ConnRow row = rowOf(item);
  return QStringList{row.host, row.meta, row.route, row.traffic}.join(", ");
}

// The list goes on changing while the menu is open, so the entries hold what they need.
Menu ConnectionList::menuOf(int item) {
  return {{"关闭连接"_t, [this, id = items_[item].id] { onClose_(id); }},
          {"复制域名"_t, [host = items_[item].host] { copyToClipboard(host); }}};
}

QRect ConnectionList::hitArea(const QRect& cell) const {
  const QSize size(textWidth("关闭"_t, TextButtonStyle.titleFont) + 2 * TextButtonStyle.inset,
                   TextButtonStyle.leastHeight);
  return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignRight | Qt::AlignVCenter, size,
                             cell.adjusted(0, 0, -kInset, 0));
}

void ConnectionList::paintItem(QPainter& painter, const QRect& cell, int item,
                               std::optional<QPoint> pointer) const {
  if (item > 0)
    painter.fillRect(cell.x() + kInset, cell.y(), cell.width() - 2 * kInset, 1, Theme::border.resolved());

  const QRect close = hitArea(cell);
  if (pointer && close.contains(*pointer))
    Surface{TextButtonStyle.surface.radius, TextButtonStyle.litFill}.paint(painter, close);
  paintLine(painter, close, "关闭"_t, TextButtonStyle.titleFont, TextButtonStyle.ink, Qt::AlignHCenter);

  const ConnRow row = rowOf(item);
  const int left = cell.x() + kInset;
  const int right = close.x() - 12;
  const int wanted = std::max({150, textWidth(row.route, kRouteFont), textWidth(row.traffic, kTrafficFont)});
  const int split = right - std::min(wanted, (right - left) / 2);
  const auto line = [&](int index, int from, int to) {
    return QRect(from, cell.y() + 10 + 20 * index, to - from, 18);
  };
  paintLine(painter, line(0, left, split - 24), row.host, Font::medium(14), Theme::text, Qt::AlignLeft,
            Qt::ElideMiddle);
  paintLine(painter, line(1, left, split - 24), row.meta, Font::regular(12), Theme::secondary);
  paintLine(painter, line(0, split, right), row.route, kRouteFont, Theme::link, Qt::AlignRight);
  paintLine(painter, line(1, split, right), row.traffic, kTrafficFont, Theme::secondary, Qt::AlignRight);
}

ConnectionList::ConnRow ConnectionList::rowOf(int item) const {
  const ConnItem& connection = items_[item];
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(now_.time_since_epoch().count(), Qt::UTC);
  QStringList meta{connection.process, protocolLabel(connection),
                   Format::duration(connection.created_at, now)};
  meta.removeAll(QString());
  const bool direct = connection.route.isEmpty() || connection.route == "直连";
  return {connection.host, meta.join(" · "), direct ? "直连"_t.str() : connection.route,
          "↓ " + Format::bytes(connection.down) + "   ↑ " + Format::bytes(connection.up)};
}

}  // namespace fenwa::desktop
