#pragma once

#include <QPainterPath>
#include <QRectF>

#include "desktop/design/theme.h"

class QPainter;
class QWidget;

namespace fenwa::desktop {

// A rounded rectangle behind something. A radius of half the height or more makes a capsule or a circle.
struct Surface {
  double radius = 0;
  Color fill = Theme::clear;
  Color stroke = Theme::clear;
  double strokeWidth = 1;

  // The outline lies inside `rect`, on whole pixels.
  void paint(QPainter& painter, const QRectF& rect) const;

  bool operator==(const Surface&) const = default;
};

inline constexpr double kCapsule = 1e6;
inline constexpr Surface kCardSurface{Theme::cardRadius, Theme::surface, Theme::cardBorder};
inline constexpr Surface kFieldSurface{Theme::controlRadius, Theme::surface, Theme::border};

// A rectangle with continuous corners: the curve sets in earlier and more gently than a quarter circle.
QPainterPath roundedPath(const QRectF& rect, double radius);

// Fills `rect` of `widget`, except where that would cover the outline or the corners of the card around it.
void fillWithinCard(QPainter& painter, const QWidget& widget, const QRectF& rect, const Color& color);

// Focus is drawn only for someone who steers with the keyboard.
bool showsFocus(const QWidget& widget);
void paintFocusRing(QPainter& painter, const QRectF& rect, double radius);

}  // namespace fenwa::desktop
