#include "desktop/design/stack.h"

#include <QPainter>

#include "desktop/design/stack_layout.h"

namespace fenwa::desktop {
namespace {

class DividedBox : public Box {
 protected:
  void paintEvent(QPaintEvent* event) override {
    Box::paintEvent(event);
    QPainter painter(this);
    const QRect area = layout()->contentsRect();
    bool first = true;
    for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isHidden() || std::exchange(first, false)) continue;
      painter.fillRect(area.x(), child->y() - 1, area.width(), 1, Theme::border.resolved());
    }
  }
};

Box* hairline() {
  auto* line = new Box;
  line->setSurface({.fill = Theme::border});
  return line;
}

}  // namespace

View row(const Views& items) { return row(StackOptions{}, items); }
View row(int spacing, const Views& items) { return row(StackOptions{.spacing = spacing}, items); }
View row(const StackOptions& options, const Views& items) {
  return (new StackLayout(Qt::Horizontal, options))->host(items);
}

View column(const Views& items) { return column(StackOptions{}, items); }
View column(int spacing, const Views& items) { return column(StackOptions{.spacing = spacing}, items); }
View column(const StackOptions& options, const Views& items) {
  return (new StackLayout(Qt::Vertical, options))->host(items);
}

void column(QWidget* widget, const Views& items) {
  (new StackLayout(Qt::Vertical, {.spacing = 0}))->host(items, widget);
}

View dividedColumn(const Views& items) {
  return (new StackLayout(Qt::Vertical, {.spacing = 1}))->host(items, new DividedBox);
}

View spacer(int minimum) { return new Space(minimum, true); }

View gap(int length) { return new Space(length, false); }

View CardDivider() { return View(hairline()).height(1).grow(); }

View ShopDivider(int top, int bottom) { return CardDivider().padding(0, top, 0, bottom); }

View verticalDivider() {
  Box* line = hairline();
  line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
  return View(line).width(1);
}

View card(View content, double radius) {
  return content.background(Surface{radius, Theme::surface, Theme::cardBorder});
}

View shopCard(View content, int horizontal, int vertical) {
  return card(column(0, {content}).padding(horizontal, vertical)).grow();
}

}  // namespace fenwa::desktop
