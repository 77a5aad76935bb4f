#pragma once

#include "desktop/design/view.h"

namespace fenwa::desktop {

// A widget that a function draws.
class Canvas : public QWidget {
 public:
  using Paint = std::function<void(QPainter&, const QRect&)>;

  void setPaint(Paint paint);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Paint paint_;
};

// A view that `paint(painter, rect, value)` draws, again whenever the value changes. It needs to be given a
// size.
template <class T, class Paint>
View canvas(Value<T> value, Paint paint) {
  auto* widget = new Canvas;
  follow(widget, std::move(value), [widget, paint](const T& now) {
    widget->setPaint([paint, now](QPainter& painter, const QRect& rect) { paint(painter, rect, now); });
  });
  return widget;
}

}  // namespace fenwa::desktop
