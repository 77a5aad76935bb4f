/*
 * Owns the items of a layout and answers Qt's size questions by letting the subclass arrange them
 * and measuring the frames that come back. Measuring and placing share arrange: extent calls it to
 * find a height, and setGeometry calls it with the real height to put the items there. Hints and
 * heights are cached, and only invalidate clears them, so whatever changes an answer has to reach
 * it.
 */
#include "desktop/design/item_layout.h"

#include <algorithm>

namespace fenwa::desktop {
namespace {

// Nested layouts ask each other about the same few widths over and over.
template <class Compute>
int remembered(std::vector<QSize>& known, int width, Compute compute) {
  // A fifth width pushes out the one stored first, however recently it was asked for.
  constexpr size_t kKept = 4;
  if (auto found = std::ranges::find(known, width, &QSize::width); found != known.end())
    return found->height();
  const int height = compute();
  if (known.size() == kKept) known.erase(known.begin());
  known.emplace_back(width, height);
  return height;
}

}  // namespace

ItemLayout::ItemLayout() { setContentsMargins(0, 0, 0, 0); }

// Deleting an item leaves its widget alone, since that belongs to its parent widget. An item
// handed out by takeAt is no longer in the list and is the caller's to delete.
ItemLayout::~ItemLayout() { qDeleteAll(items_); }

View ItemLayout::host(const Views& views, QWidget* widget) {
  if (!widget) widget = new Box;
  // The layout goes on the widget before the views are added, so that addWidget can make them its
  // children. Empty views are skipped.
  widget->setLayout(this);
  for (const View& view : views) {
    if (view) addWidget(view.widget());
  }
  return widget;
}

QLayoutItem* ItemLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[index] : nullptr;
}

QLayoutItem* ItemLayout::takeAt(int index) {
  QLayoutItem* item = itemAt(index);
  if (item) items_.erase(items_.begin() + index);
  return item;
}

void ItemLayout::invalidate() {
  measures_.reset();
  heights_.clear();
  leastHeights_.clear();
  QLayout::invalidate();
}

Qt::Orientations ItemLayout::expandingDirections() const { return measures().expanding; }

QSize ItemLayout::sizeHint() const { return measures().natural; }

QSize ItemLayout::minimumSize() const { return measures().least; }

int ItemLayout::heightForWidth(int width) const {
  return remembered(heights_, width, [&] { return extent(width, std::nullopt); });
}

int ItemLayout::minimumHeightForWidth(int width) const {
  // A height of 0 offers arrange no room at all, and extent then measures how far the frames reach
  // all the same.
  return remembered(leastHeights_, width, [&] { return extent(width, 0); });
}

void ItemLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect area = rect.marginsRemoved(contentsMargins());
  const Items items = visibleItems();
  // Margins wider than the rectangle would give a negative size: 10 less 8 on both sides is -6,
  // passed on as 0. The frames must come back one for each item and in the same order.
  const std::vector<QRect> frames = arrange(items, std::max(area.width(), 0), std::max(area.height(), 0));
  for (size_t i = 0; i < items.size(); ++i) items[i]->setGeometry(frames[i].translated(area.topLeft()));
}

int ItemLayout::leastWidth(const Items& items) const {
  int width = 0;
  for (const QLayoutItem* item : items) width = std::max(width, item->minimumSize().width());
  return width;
}

ItemLayout::Items ItemLayout::visibleItems() const {
  Items visible;
  std::ranges::copy_if(items_, std::back_inserter(visible),
                       [](const auto* item) { return !item->isEmpty(); });
  return visible;
}

int ItemLayout::heightOf(const QLayoutItem* item, int width) {
  return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

// The item must hold a widget. A nested ItemLayout is asked for its own least height, kept within
// the widget's limits; other items give way only if their policy lets them shrink or they expand
// vertically.
int ItemLayout::leastHeightOf(const QLayoutItem* item, int width) {
  const QWidget* widget = item->widget();
  if (const auto* layout = dynamic_cast<const ItemLayout*>(widget->layout())) {
    return std::clamp(layout->minimumHeightForWidth(width), widget->minimumHeight(), widget->maximumHeight());
  }
  const bool yields = widget->sizePolicy().verticalPolicy() == QSizePolicy::Maximum ||
                      item->expandingDirections().testFlag(Qt::Vertical);
  return yields ? item->minimumSize().height() : heightOf(item, width);
}

const ItemLayout::Measures& ItemLayout::measures() const {
  if (measures_) return *measures_;
  const Items items = visibleItems();
  const int margins = contentsMargins().left() + contentsMargins().right();
  const int width = naturalWidth(items) + margins;
  // Both heights are taken at the natural width, margins included, because extent takes the
  // margins off again. The least height is therefore not that of the least width.
  Measures measures{
      {width, heightForWidth(width)}, {leastWidth(items) + margins, minimumHeightForWidth(width)}, {}};
  for (const QLayoutItem* item : items) measures.expanding |= item->expandingDirections();
  return measures_.emplace(measures);
}

// Frames may reach above 0. One at -4 and another from 20 to 50 give 54 plus the margins, and no
// frames at all give the margins alone.
int ItemLayout::extent(int width, std::optional<int> height) const {
  const QMargins margins = contentsMargins();
  int top = 0;
  int bottom = 0;
  for (const QRect& frame :
       arrange(visibleItems(), std::max(width - margins.left() - margins.right(), 0), height)) {
    top = std::min(top, frame.y());
    bottom = std::max(bottom, frame.y() + frame.height());
  }
  return margins.top() + bottom - top + margins.bottom();
}

}  // namespace fenwa::desktop
