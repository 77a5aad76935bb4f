/*
 * Paints a round toggle and eases its look as the pointer enters and leaves the disc. Hover events
 * go through hitButton to setHovered, which runs an animation that moves hover_ between 0 and 1
 * and asks for a repaint. paintEvent then derives the growth, ring and symbol size from hover_ and
 * connected_.
 */
#include "desktop/pages/home/power_button.h"

#include <QHoverEvent>
#include <QPainter>

#include "desktop/design/symbol.h"

namespace fenwa::desktop {
namespace {

constexpr int kDiameter = 76;

// Disconnecting needs no node list, so a connected button stays usable even when the list is
// empty.
bool canToggle(const AppModel& model) {
  return !model.busy() && (model.connected() || !model.nodes().nodes.isEmpty());
}

QRectF grown(const QRectF& rect, double by) { return rect.adjusted(-by, -by, by, by); }

void paintShadow(QPainter& painter, const QRectF& disc) {
  constexpr double kBlur = 7.5;
  const QRectF area = grown(disc.translated(0, 4), kBlur);
  QRadialGradient shade(area.center(), area.width() / 2);
  // At rest the area is 76 + 2 * 7.5 = 91 wide, with a radius of 45.5. The stop at 1 - 30 / 91,
  // about 0.67, lies 30.5 from the centre, so the fade spans 7.5 on either side of the disc's edge
  // at 38.
  shade.setColorAt(1 - 4 * kBlur / area.width(), Theme::shadow.resolved());
  shade.setColorAt(1, Theme::shadow.faded(0).resolved());
  painter.fillRect(area, shade);
}

}  // namespace

PowerButton::PowerButton(AppModel& model) : Pressable([&model] { model.toggleConnect(); }) {
  const Text help = [&model] { return model.connected() ? "断开"_t : "连接"_t; };
  View(this)
      .size(kDiameter + 2 * kHalo, kDiameter + 2 * kHalo)
      .accessibleName(help)
      .tooltip(help)
      .opacity([&model] { return canToggle(model) ? 1 : 0.5; })
      .enabled([&model] { return canToggle(model); });
  track(Value<bool>([&model] { return model.connected(); }), connected_);

  easing_.setDuration(160);
  easing_.setEasingCurve(QEasingCurve::OutQuad);
  connect(&easing_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    hover_ = value.toDouble();
    update();
  });
}

bool PowerButton::event(QEvent* event) {
  // Tests the disc and not the widget's rectangle, so the halo and the corners do not count as
  // hovered.
  if (event->type() == QEvent::HoverMove)
    setHovered(hitButton(static_cast<QHoverEvent*>(event)->position().toPoint()));
  if (event->type() == QEvent::HoverLeave) setHovered(false);
  return Pressable::event(event);
}

bool PowerButton::hitButton(const QPoint& point) const {
  return roundedPath(disc(), kCapsule).contains(point);
}

void PowerButton::paintEvent(QPaintEvent*) {
  // A disabled button is drawn without hover, even if the pointer still rests on it.
  const double hover = isEnabled() ? hover_ : 0;
  const double scale = connected_ ? 1 + 0.07 * hover : 1;
  // At full hover a connected face grows by 76 * 0.07 / 2 = 2.66 on each side. A disconnected one
  // keeps its size and fades in a ring instead.
  const QRectF face = grown(disc(), kDiameter * (scale - 1) / 2);
  QPainter painter(this);
  paintShadow(painter, face);
  Surface{kCapsule, connected_ ? Theme::accent : Theme::bg}.paint(painter, face);
  if (!connected_) {
    Surface{kCapsule, Theme::clear, Theme::surface, 5}.paint(painter, grown(face, -1));
    Surface{kCapsule, Theme::clear, Theme::border}.paint(painter, face);
    Surface{kCapsule, Theme::clear, Theme::powerRing.faded(hover), 1.5}.paint(painter, face);
  }
  paintSymbol(painter, face, "power", {30 * scale, QFont::Normal},
              connected_ ? Theme::onCta : Theme::secondary);
  if (showsFocus(*this)) paintFocusRing(painter, grown(face, 4), kCapsule);
}

void PowerButton::setHovered(bool hovered) {
  // Hover moves arrive in a stream, and restarting the easing for each would keep it from
  // finishing.
  if (std::exchange(hovered_, hovered) == hovered) return;
  easing_.stop();
  // Starts from the present value, so a pointer that leaves at 0.4 eases from 0.4 to 0 without a
  // jump.
  easing_.setKeyValues({{0, hover_}, {1, hovered ? 1.0 : 0.0}});
  easing_.start();
}

}  // namespace fenwa::desktop
