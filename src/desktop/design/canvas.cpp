/*
 * Stores a paint function, which must be set before the first repaint, and runs it antialiased.
 */
#include "desktop/design/canvas.h"

#include <QPainter>

namespace fenwa::desktop {

void Canvas::setPaint(Paint paint) {
  paint_ = std::move(paint);
  update();
}

void Canvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paint_(painter, rect());
}

}  // namespace fenwa::desktop
