/*
 * Arranges child views according to the width at hand. Each layout class works out one frame per
 * item in arrange(), in item order and from the origin, and reports the width it would like in
 * naturalWidth(). Heights follow from widths: a width is settled first, and the height is then
 * asked for at that width. arrange() keeps nothing between calls, so a new width simply means a
 * new set of frames.
 */
#include "desktop/design/adaptive.h"

#include <algorithm>
#include <numeric>

#include "desktop/design/item_layout.h"

namespace fenwa::desktop {
namespace {

class Flow : public ItemLayout {
 public:
  explicit Flow(int spacing) : spacing_(spacing) {}

 protected:
  std::vector<QRect> arrange(const Items& items, int width, std::optional<int>) const override {
    std::vector<QRect> frames;
    QPoint at;
    int rowHeight = 0;
    // Only the frames of the row being closed still have its y. Each is centred on the tallest: in
    // a row 32 high an item of 20 moves down by 6, and with a spacing of 8 the next row starts 40
    // below this one.
    const auto endRow = [&] {
      for (QRect& frame : frames) {
        if (frame.y() == at.y()) frame.translate(0, (rowHeight - frame.height()) / 2);
      }
      at = {0, at.y() + std::exchange(rowHeight, 0) + spacing_};
    };
    for (const QLayoutItem* item : items) {
      const int itemWidth = std::min(item->sizeHint().width(), width);
      // The first item of a row never wraps. With a width of 120 and a spacing of 8, a second item
      // of 60 after one of 60 would end at 128, so it starts a new row.
      if (at.x() > 0 && at.x() + itemWidth > width) endRow();
      frames.emplace_back(at, QSize(itemWidth, heightOf(item, itemWidth)));
      at.rx() += itemWidth + spacing_;
      rowHeight = std::max(rowHeight, frames.back().height());
    }
    endRow();
    return frames;
  }

  int naturalWidth(const Items& items) const override {
    // Starts one spacing short, as the loop adds one for every item: three items of 50 with a
    // spacing of 8 give -8 + 3 * 58 = 166.
    int width = items.empty() ? 0 : -spacing_;
    for (const QLayoutItem* item : items) width += item->sizeHint().width() + spacing_;
    return width;
  }

 private:
  int spacing_;
};

class Grid : public ItemLayout {
 public:
  Grid(int minItemWidth, int maxColumns, int spacing)
      : minItemWidth_(minItemWidth), maxColumns_(std::max(maxColumns, 1)), spacing_(spacing) {}

 protected:
  std::vector<QRect> arrange(const Items& items, int width, std::optional<int>) const override {
    // n columns need n * minimum + (n - 1) * spacing, which fits while n is at most (width +
    // spacing) / (minimum + spacing). For a width of 650, a minimum of 200 and a spacing of 12
    // that is 662 / 212, so 3 columns, each (650 - 24) / 3 = 208 wide.
    const int columns =
        std::clamp((width + spacing_) / std::max(minItemWidth_ + spacing_, 1), 1, maxColumns_);
    QSize cell((width - spacing_ * (columns - 1)) / columns, 0);
    for (const QLayoutItem* item : items)
      cell.setHeight(std::max(cell.height(), heightOf(item, cell.width())));
    std::vector<QRect> frames;
    for (int i = 0; i < std::ssize(items); ++i) {
      frames.emplace_back(
          QPoint(i % columns * (cell.width() + spacing_), i / columns * (cell.height() + spacing_)), cell);
    }
    return frames;
  }

  int naturalWidth(const Items&) const override {
    return maxColumns_ * (minItemWidth_ + spacing_) - spacing_;
  }

  // A spacer in a card pushes its button to the foot of the cell; it does not make the grid taller.
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

 private:
  int minItemWidth_;
  int maxColumns_;
  int spacing_;
};

class Columns : public ItemLayout {
 public:
  explicit Columns(ColumnWeights columns) : columns_(std::move(columns)) {}

 protected:
  std::vector<QRect> arrange(const Items& items, int width, std::optional<int>) const override {
    // Without weights there would be no last share to fall back on below, so the items are stacked
    // then too.
    const bool stacked = width < columns_.stackBelow || columns_.weights.empty();
    const std::vector<double> shares = stacked ? std::vector<double>{1.0 * width} : widths(width);
    std::vector<QRect> frames;
    double x = 0;
    int y = 0;
    int tallest = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      const double share = shares[std::min(i, shares.size() - 1)];
      // Rounds the edges, not the widths, so that errors do not add up: three shares of 33.33
      // without spacing end at 33, 67 and 100.
      const int itemWidth = qRound(x + share) - qRound(x);
      frames.emplace_back(qRound(x), y, itemWidth, heightOf(items[i], itemWidth));
      tallest = std::max(tallest, frames.back().height());
      if (stacked) {
        y += frames.back().height() + columns_.spacing;
      } else {
        x += share + columns_.spacing;
      }
    }
    if (columns_.centered && !stacked) {
      for (QRect& frame : frames) frame.moveTop((tallest - frame.height()) / 2);
    }
    return frames;
  }

  int naturalWidth(const Items&) const override { return std::max(columns_.stackBelow, 800); }

 private:
  std::vector<double> widths(int total) const {
    const std::vector<double>& weights = columns_.weights;
    std::vector<double> widths(weights.size());
    // Gaps and fixed columns come off first, and the weights divide what is left. For a total of
    // 620, weights 1, 0, 2, a second column fixed at 100 and a spacing of 10, the rest is 600,
    // then 500, which gives 166.7, 100 and 333.3.
    double rest = total - columns_.spacing * (static_cast<double>(weights.size()) - 1);
    for (size_t i = 0; i < weights.size() && i < columns_.fixed.size(); ++i) {
      if (weights[i] == 0) rest -= widths[i] = columns_.fixed[i];
    }
    // Keeps the division below defined when every weight is 0.
    const double sum = std::max(std::reduce(weights.begin(), weights.end()), 0.0001);
    for (size_t i = 0; i < weights.size(); ++i) widths[i] += weights[i] * std::max(rest, 0.0) / sum;
    return widths;
  }

  ColumnWeights columns_;
};

// Both candidates stay in the layout, so that each can be measured; the one not chosen is hidden.
class Alternatives : public ItemLayout {
 public:
  void setGeometry(const QRect& rect) override {
    const int width = rect.marginsRemoved(contentsMargins()).width();
    QWidget* shown = chosen(width);
    for (int i = 0; i < count(); ++i) itemAt(i)->widget()->setVisible(itemAt(i)->widget() == shown);
    ItemLayout::setGeometry(rect);
  }

 protected:
  std::vector<QRect> arrange(const Items& items, int width, std::optional<int>) const override {
    return std::vector(items.size(), QRect(0, 0, width, chosen(width)->heightForWidth(width)));
  }

  int naturalWidth(const Items&) const override { return itemAt(0)->widget()->sizeHint().width(); }
  int leastWidth(const Items&) const override { return itemAt(1)->widget()->minimumSizeHint().width(); }

 private:
  // Relies on the order given to host(): item 0 is the wide view, item 1 the narrow one. An exact
  // fit counts, so a natural width of 700 is shown at 700 but not at 699.
  QWidget* chosen(int width) const { return itemAt(naturalWidth({}) <= width ? 0 : 1)->widget(); }
};

}  // namespace

View FlowLayout(int spacing, const Views& items) { return (new Flow(spacing))->host(items); }

View UniformCardGrid(int minItemWidth, int maxColumns, int spacing, const Views& items) {
  return (new Grid(minItemWidth, maxColumns, spacing))->host(items);
}

View WeightedColumns(const ColumnWeights& columns, const Views& items) {
  return (new Columns(columns))->host(items).grow();
}

View WideOrNarrow(View wide, View narrow) {
  return (new Alternatives)->host({wide.padding(0), narrow.padding(0)}).grow();
}

}  // namespace fenwa::desktop
