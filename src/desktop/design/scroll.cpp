#include "desktop/design/scroll.h"

#include <QEvent>
#include <QScrollBar>

#include "desktop/design/stack.h"

namespace fenwa::desktop {
namespace {

constexpr int kLeastHeight = 40;

}  // namespace

ScrollArea::ScrollArea(View content, int maxHeight) : maxHeight_(maxHeight) {
  setWidgetResizable(true);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, maxHeight > 0 ? QSizePolicy::Maximum : QSizePolicy::Expanding);
  // Whatever its content would like, it gets the width of the viewport, since nothing scrolls sideways.
  setWidget(column(0, {content}).minWidth(1).widget());
  widget()->setAutoFillBackground(false);
  makeBare(this);

  QScrollBar* bar = verticalScrollBar();
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
    if (atEnd_) bar->setValue(maximum);
  });
  connect(bar, &QScrollBar::valueChanged, this,
          [this, bar](int value) { atEnd_ = atEnd_ && value == bar->maximum(); });
}

void ScrollArea::scrollToEnd() {
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  atEnd_ = true;
}

QSize ScrollArea::sizeHint() const {
  return {widget()->sizeHint().width(), maxHeight_ > 0 ? maxHeight_ : kLeastHeight};
}

QSize ScrollArea::minimumSizeHint() const { return {0, maxHeight_ > 0 ? 1 : kLeastHeight}; }

int ScrollArea::heightForWidth(int width) const {
  return std::min(widget()->heightForWidth(width), maxHeight_);
}

bool ScrollArea::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest && maxHeight_ > 0) updateGeometry();
  return QScrollArea::event(event);
}

View scrolling(View content) { return new ScrollArea(content); }

View scrollingUpTo(int maxHeight, View content) { return new ScrollArea(content, maxHeight); }

void makeBare(QAbstractScrollArea* area) {
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
}

}  // namespace fenwa::desktop
