/*
 * Draws the nodes as a two-column grid of painted cells rather than one widget per node, and
 * passes clicks to the model. The grid works on its own copy of the node list and the chosen tag,
 * which `follow` replaces when the model changes. Painting, descriptions and tooltips go through
 * `rowOf`, which turns an item number into ready texts. Item 0 is the automatic choice, so node
 * `i` of the list is item `i + 1`.
 */
#include "desktop/pages/home/node_grid.h"

#include <QPainter>

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"

namespace fenwa::desktop {
namespace {

constexpr int kColumns = 2;
constexpr int kRowHeight = 60;
constexpr Font kSubFont = Font::regular(12);
constexpr Font kLatencyFont = Font::medium(12).tabular();

QString millis(qint64 latency) { return QString::number(latency) + " ms"; }

// Centres vertically only; the caller gives `x`. In a cell 60 high, a mark 18 high starts 21 below
// the top.
QRect centeredIn(const QRect& cell, int x, const QSize& size) {
  return {QPoint(x, cell.y() + (cell.height() - size.height()) / 2), size};
}

void paintSelectionMark(QPainter& painter, const QRect& rect, bool chosen) {
  if (!chosen) return Surface{kCapsule, Theme::clear, Theme::markBorder}.paint(painter, rect);
  Surface{kCapsule, Theme::accent}.paint(painter, rect);
  paintSymbol(painter, rect, "checkmark", {11, QFont::ExtraBold}, Theme::onCta);
}

}  // namespace

NodeGrid::NodeGrid(AppModel& model) : ItemGrid(kColumns, kRowHeight), model_(model) {
  // The language is part of the value though it is discarded below: the texts are made while
  // painting, so a change of language must refresh the grid as well.
  const auto shown = [&model] { return std::tuple(model.nodes(), model.chosenNode(), L::current()); };
  // The copies are replaced inside `changeItems`, so the base class is told of a change that can
  // alter the count and the keys.
  follow(this, Value<decltype(shown())>(shown),
         [this](const auto& now) { changeItems([&] { std::tie(list_, chosen_, std::ignore) = now; }); });
}

QString NodeGrid::describe(int item) const {
  const NodeRow row = rowOf(item);
  QStringList parts{row.title, row.sub, row.latency};
  // Empty parts are dropped, so a node without a measurement does not end in a stray comma.
  parts.removeAll(QString());
  return parts.join(", ");
}

void NodeGrid::paintItem(QPainter& painter, const QRect& cell, int item,
                         std::optional<QPoint> pointer) const {
  const NodeRow row = rowOf(item);
  const bool chosen = keyOf(item) == chosen_;
  const auto fill = [&](const QRect& rect, const Color& color) {
    fillWithinCard(painter, *viewport(), rect, color);
  };
  if (chosen || pointer) fill(cell, Theme::accentSoft);
  if (chosen) fill(centeredIn(cell, cell.x(), {2, 24}), Theme::accent);
  fill({cell.x(), cell.bottom(), cell.width(), 1}, Theme::border);
  // Only the left column draws the vertical divider, that is items 0, 2, 4 and so on.
  if (item % kColumns == 0) fill({cell.right(), cell.y(), 1, cell.height()}, Theme::border);

  const QRect icon = centeredIn(cell, cell.x() + 16, item == 0 ? QSize(25, 27) : QSize(24, 18));
  if (item == 0) {
    Surface{8, Theme::accentSoft}.paint(painter, icon);
    paintSymbol(painter, icon, "bolt", Font::regular(13), Theme::link);
  } else {
    paintFlag(painter, icon, list_.nodes[item - 1].region);
  }

  // The cell is laid out from the right, and the texts get what is left. In a cell 400 wide at 0,
  // the mark starts at 366, a latency 40 wide at 314, and the texts run from 52 for 254.
  const QRect mark = centeredIn(cell, cell.x() + cell.width() - 16 - 18, {18, 18});
  paintSelectionMark(painter, mark, chosen);
  const int latencyWidth = textWidth(row.latency, kLatencyFont);
  const QRect latency(mark.x() - 12 - latencyWidth, cell.y(), latencyWidth, cell.height());
  paintLine(painter, latency, row.latency, kLatencyFont, row.latencyColor, Qt::AlignRight);

  const Font titleFont = chosen || item == 0 ? Font::semibold(14) : Font::medium(14);
  const int left = cell.x() + 16 + 24 + 12;
  const QRect texts =
      centeredIn(cell, left, {latency.x() - 8 - left, titleFont.lineHeight() + 2 + kSubFont.lineHeight()});
  paintLine(painter, texts.adjusted(0, 0, 0, -2 - kSubFont.lineHeight()), row.title, titleFont, Theme::text);
  paintLine(painter, texts.adjusted(0, titleFont.lineHeight() + 2, 0, 0), row.sub, kSubFont,
            Theme::secondary);
}

void NodeGrid::activate(int item) {
  // A click on the item already chosen does nothing, so the choice is not applied again.
  if (keyOf(item) != model_.chosenNode()) model_.applyChoice(keyOf(item), model_.mode());
}

NodeGrid::NodeRow NodeGrid::rowOf(int item) const {
  if (item == 0) return automaticRow();
  const NodeMeta& node = list_.nodes[item - 1];
  const QString title = Format::displayName(node.tag);
  const QString sub = Format::proto(node.type);
  // A missing entry means not measured, which shows as testing or stays blank. A value below 1 is
  // a timeout: 0 gives "超时", 35 gives "35 ms". An earlier result stays visible during a new test.
  const auto measured = list_.latency.find(node.tag);
  if (measured == list_.latency.end())
    return list_.testing ? NodeRow{title, sub, "测试中"_t, Theme::faint} : NodeRow{title, sub};
  return *measured < 1 ? NodeRow{title, sub, "超时"_t, Theme::danger}
                       : NodeRow{title, sub, millis(*measured)};
}

NodeGrid::NodeRow NodeGrid::automaticRow() const {
  const std::optional<NodeMeta> pick = list_.find(list_.auto_pick);
  if (!pick) return {"自动选择"_t, list_.auto_testing ? "测试中"_t : "自动连接低延迟节点"_t};
  // `value` gives 0 for a tag without a measurement, so an unmeasured pick and a timed-out one
  // both leave the latency blank.
  const qint64 latency = list_.latency.value(pick->tag);
  return {"自动选择"_t, "最低延迟：%s"_t(Format::displayName(pick->tag)),
          latency < 1 ? QString() : millis(latency)};
}

}  // namespace fenwa::desktop
