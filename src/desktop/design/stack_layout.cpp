#include "desktop/design/stack_layout.h"

#include <algorithm>
#include <numeric>

#include <QStyle>

#include "desktop/design/label.h"

namespace fenwa::desktop {
namespace {

// What one item asks of the length of its stack.
struct Claim {
  int least;
  int most;
  bool takesRest;
};

// Raises all lengths to a common level, each within its claim, until they add up to `total`. So growing items
// end up equal, and when room is short the longest give way first. Spacers get what is left after that.
std::vector<int> share(const std::vector<Claim>& claims, int total) {
  const auto at = [](const Claim& claim, int level) {
    return std::max(claim.least, std::min(level, claim.most));
  };
  const auto sumAt = [&](int level) {
    return std::accumulate(claims.begin(), claims.end(), 0,
                           [&](int sum, const Claim& c) { return sum + at(c, level); });
  };
  int level = 0;
  for (int high = std::max(total, 0); level < high;) {
    const int middle = (level + high + 1) / 2;
    if (sumAt(middle) <= total) {
      level = middle;
    } else {
      high = middle - 1;
    }
  }

  int rest = std::max(total - sumAt(level), 0);
  std::vector<int> lengths;
  for (const Claim& claim : claims) {
    lengths.push_back(at(claim, rest > 0 ? level + 1 : level));
    rest -= lengths.back() - at(claim, level);
  }
  auto spacers = static_cast<int>(std::ranges::count_if(claims, &Claim::takesRest));
  for (size_t i = 0; i < claims.size(); ++i) {
    if (!claims[i].takesRest) continue;
    const int portion = rest / spacers--;
    lengths[i] += portion;
    rest -= portion;
  }
  return lengths;
}

Claim claimOf(const QLayoutItem* item, Qt::Orientation axis, int least, int natural) {
  if (!item->expandingDirections().testFlag(axis)) return {least, natural, false};
  if (dynamic_cast<const Space*>(item->widget())) return {least, least, true};
  return {least, axis == Qt::Horizontal ? item->maximumSize().width() : item->maximumSize().height(), false};
}

int offsetFor(Align align, int slack) {
  if (align == Align::center) return slack / 2;
  return align == Align::end ? slack : 0;
}

int baselineOf(const QWidget* widget, int height) {
  if (const auto* label = dynamic_cast<const Label*>(widget)) return label->baseline();
  const QLayout* layout = widget->layout();
  if (!layout || layout->count() == 0) return height;
  const int top = layout->contentsMargins().top();
  return top + baselineOf(layout->itemAt(0)->widget(), height - top);
}

void alignBaselines(const std::vector<QLayoutItem*>& items, std::vector<QRect>& frames) {
  std::vector<int> baselines;
  for (size_t i = 0; i < items.size(); ++i)
    baselines.push_back(baselineOf(items[i]->widget(), frames[i].height()));
  for (size_t i = 0; i < items.size(); ++i) frames[i].moveTop(std::ranges::max(baselines) - baselines[i]);
}

}  // namespace

void Space::orient(Qt::Orientation orientation) {
  QSizePolicy policy(flexible_ ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  setSizePolicy(orientation == Qt::Horizontal ? policy : policy.transposed());
  setMinimumSize(orientation == Qt::Horizontal ? QSize(length_, 0) : QSize(0, length_));
}

StackLayout::StackLayout(Qt::Orientation orientation, const StackOptions& options)
    : orientation_(orientation), options_(options) {}

void StackLayout::addItem(QLayoutItem* item) {
  if (auto* space = dynamic_cast<Space*>(item->widget())) space->orient(orientation_);
  ItemLayout::addItem(item);
}

std::vector<QRect> StackLayout::arrange(const Items& items, int width, std::optional<int> height) const {
  return orientation_ == Qt::Horizontal ? arrangeRow(items, width, height)
                                        : arrangeColumn(items, width, height);
}

int StackLayout::naturalWidth(const Items& items) const {
  int sum = gaps(items);
  int widest = 0;
  for (const QLayoutItem* item : items) {
    sum += item->sizeHint().width();
    widest = std::max(widest, item->sizeHint().width());
  }
  return orientation_ == Qt::Horizontal ? sum : widest;
}

int StackLayout::leastWidth(const Items& items) const {
  if (orientation_ == Qt::Vertical) return ItemLayout::leastWidth(items);
  int sum = gaps(items);
  for (const QLayoutItem* item : items) sum += item->minimumSize().width();
  return sum;
}

std::vector<QRect> StackLayout::arrangeRow(const Items& items, int width, std::optional<int> height) const {
  std::vector<Claim> claims;
  for (const QLayoutItem* item : items) {
    claims.push_back(claimOf(item, Qt::Horizontal, item->minimumSize().width(), item->sizeHint().width()));
  }
  const std::vector<int> widths = share(claims, width - gaps(items));

  int rowHeight = height.value_or(0);
  for (size_t i = 0; i < items.size(); ++i) {
    rowHeight =
        std::max(rowHeight, height ? leastHeightOf(items[i], widths[i]) : heightOf(items[i], widths[i]));
  }
  std::vector<QRect> frames;
  int x = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    // The policy Ignored fills the row without making the row itself want more height.
    const bool fills = items[i]->expandingDirections().testFlag(Qt::Vertical) ||
                       items[i]->widget()->sizePolicy().verticalPolicy() == QSizePolicy::Ignored;
    const int itemHeight = fills ? rowHeight : std::min(heightOf(items[i], widths[i]), rowHeight);
    const Align align = options_.align == Align::standard ? Align::center : options_.align;
    frames.emplace_back(x, offsetFor(align, rowHeight - itemHeight), widths[i], itemHeight);
    x += widths[i] + options_.spacing;
  }
  if (options_.align == Align::baseline) alignBaselines(items, frames);
  return frames;
}

std::vector<QRect> StackLayout::arrangeColumn(const Items& items, int width,
                                              std::optional<int> height) const {
  std::vector<int> widths;
  std::vector<int> heights;
  for (const QLayoutItem* item : items) {
    const bool fills =
        options_.align == Align::standard || item->expandingDirections().testFlag(Qt::Horizontal);
    widths.push_back(std::min(width, fills ? item->maximumSize().width() : item->sizeHint().width()));
    heights.push_back(heightOf(item, widths.back()));
  }
  if (height) {
    std::vector<Claim> claims;
    for (size_t i = 0; i < items.size(); ++i) {
      claims.push_back(claimOf(items[i], Qt::Vertical, leastHeightOf(items[i], widths[i]), heights[i]));
    }
    heights = share(claims, *height - gaps(items));
  }
  std::vector<QRect> frames;
  int y = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    frames.emplace_back(offsetFor(options_.align, width - widths[i]), y, widths[i], heights[i]);
    y += heights[i] + options_.spacing;
  }
  return frames;
}

int StackLayout::gaps(const Items& items) const {
  return options_.spacing * std::max(static_cast<int>(items.size()) - 1, 0);
}

std::vector<QRect> LayerLayout::arrange(const Items& items, int width, std::optional<int> height) const {
  std::vector<QRect> frames;
  QRect area;
  for (const QLayoutItem* item : items) {
    const bool covers = item == itemAt(0) && (count() > 1 || !alignment_);
    const Qt::Orientations fills = covers ? Qt::Horizontal | Qt::Vertical : item->expandingDirections();
    const int itemWidth = std::min(
        width, fills.testFlag(Qt::Horizontal) ? item->maximumSize().width() : item->sizeHint().width());
    const int natural = heightOf(item, itemWidth);
    if (frames.empty())
      area = QRect(0, 0, width, height ? std::max(*height, leastHeightOf(item, itemWidth)) : natural);
    const int itemHeight =
        std::min(area.height(), fills.testFlag(Qt::Vertical) ? item->maximumSize().height() : natural);
    const Qt::Alignment alignment = covers ? Qt::AlignLeft | Qt::AlignVCenter : alignment_;
    frames.push_back(QStyle::alignedRect(Qt::LeftToRight, alignment, {itemWidth, itemHeight}, area));
  }
  return frames;
}

int LayerLayout::naturalWidth(const Items& items) const {
  return items.empty() ? 0 : items.front()->sizeHint().width();
}

}  // namespace fenwa::desktop
