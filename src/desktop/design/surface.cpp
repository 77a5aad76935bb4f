/*
 * Draws the rounded shapes behind widgets. Fills and outlines both come from roundedPath, so their
 * corners match, and a focus ring is a Surface with a stroke and no fill. Plain rectangles go
 * through fillWithinCard, which climbs the parents to the nearest rounded Box and keeps the paint
 * inside its outline.
 */
#include "desktop/design/surface.h"

#include <algorithm>

#include <QPainter>

#include "desktop/design/keyboard.h"
#include "desktop/design/view.h"

namespace fenwa::desktop {
namespace {

QRectF inset(const QRectF& rect, double by) { return rect.adjusted(by, by, -by, -by); }

const Box* enclosingCard(const QWidget& widget) {
  for (const QWidget* parent = widget.parentWidget(); parent; parent = parent->parentWidget()) {
    const auto* box = dynamic_cast<const Box*>(parent);
    if (box && box->surface().radius > 0) return box;
  }
  return nullptr;
}

}  // namespace

QPainterPath roundedPath(const QRectF& rect, double radius) {
  QPainterPath path;
  const double half = std::min(rect.width(), rect.height()) / 2;
  // Too large a radius becomes half the shorter side, so kCapsule on 42 by 26 gives 13. Zero and
  // negative radii give square corners.
  if (radius <= 0 || radius >= half) {
    path.addRoundedRect(rect, std::min(radius, half), std::min(radius, half));
    return path;
  }
  // Each corner is one cubic that starts `reach` from the corner and crosses the diagonal where a circle
  // would.
  const double reach = std::min(radius * 1.28, half);
  // The middle of the cubic lies (reach + 3 * control) / 8 from both edges and that of a circle
  // 0.293 * radius, hence 2.343. In a large rectangle, a radius of 16 gives a reach of 20.48 and a
  // control of 5.67.
  const double control = (radius * 2.343 - reach) / 3;
  const auto corner = [&](const QPointF& at, const QPointF& from, const QPointF& to) {
    path.lineTo(at + from * reach);
    path.cubicTo(at + from * control, at + to * control, at + to * reach);
  };
  path.moveTo(rect.left() + reach, rect.top());
  corner(rect.topRight(), {-1, 0}, {0, 1});
  corner(rect.bottomRight(), {0, -1}, {-1, 0});
  corner(rect.bottomLeft(), {1, 0}, {0, -1});
  corner(rect.topLeft(), {0, 1}, {1, 0});
  path.closeSubpath();
  return path;
}

void Surface::paint(QPainter& painter, const QRectF& rect) const {
  painter.setRenderHint(QPainter::Antialiasing);
  if (fill != Theme::clear) painter.fillPath(roundedPath(rect, radius), fill.resolved());
  if (stroke != Theme::clear) {
    // A pen covers half its width on either side of the path, so the path moves in by that half
    // and its radius shrinks with it.
    painter.strokePath(roundedPath(inset(rect, strokeWidth / 2), radius - strokeWidth / 2),
                       QPen(stroke.resolved(), strokeWidth));
  }
}

void fillWithinCard(QPainter& painter, const QWidget& widget, const QRectF& rect, const Color& color) {
  const Box* card = enclosingCard(widget);
  if (!card) return painter.fillRect(rect, color.resolved());
  const double outline = card->surface().stroke == Theme::clear ? 0 : card->surface().strokeWidth;
  // This is the card in the widget's own coordinates: a widget at (16, 40) in the card sees it
  // start at (-16, -40), before the outline is taken off.
  const QRectF inside = inset(QRectF(-widget.mapTo(card, QPoint()), card->size()), outline);
  const double radius = card->surface().radius - outline;
  // The curves reach at most 1.28 radii from a corner, so rows more than two radii away can be
  // filled without a path.
  const bool clearOfCorners =
      rect.top() > inside.top() + 2 * radius && rect.bottom() < inside.bottom() - 2 * radius;
  if (clearOfCorners) return painter.fillRect(rect & inside, color.resolved());
  // A clip of whole pixels leaves the corners of the path smooth, which clipping to the path would not.
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(roundedPath(inside, radius), color.resolved());
  painter.restore();
}

bool showsFocus(const QWidget& widget) { return widget.hasFocus() && Keyboard::isSteering(); }

void paintFocusRing(QPainter& painter, const QRectF& rect, double radius) {
  Surface{radius, Theme::clear, Theme::focusRing, 2}.paint(painter, rect);
}

}  // namespace fenwa::desktop
