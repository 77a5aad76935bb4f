/*
 * Builds switches, check boxes and disclosures on a TwoWay<bool>. A press writes the opposite of
 * the current value through `on`, and what is drawn reads that value back through `on.get`. The
 * switch paints itself and slides its knob, while the others are pressable rows that share
 * toggleRow.
 */
#include "desktop/design/toggles.h"

#include <QPainter>
#include <QVariantAnimation>

#include "desktop/design/canvas.h"
#include "desktop/design/label.h"
#include "desktop/design/pressable.h"
#include "desktop/design/stack.h"
#include "desktop/design/symbol.h"

namespace fenwa::desktop {
namespace {

// A dark brand colour would be lost on a dark surface without it.
constexpr Color kAccentOutline{0x00000000, 0x38FFFFFF};

// Reads the value at the moment of the press, so a change made elsewhere in the meantime is
// respected.
Action flipping(const TwoWay<bool>& on) {
  return [on] { on.set(!on.get()); };
}

class Switch : public Pressable {
 public:
  explicit Switch(const TwoWay<bool>& on) : Pressable(flipping(on)) {
    showChecked(on.get);
    // Set before `toggled` is connected, so a switch that starts out on is drawn that way without
    // sliding.
    position_ = isChecked() ? 1 : 0;
    slide_.setDuration(140);
    slide_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      position_ = value.toDouble();
      update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) { slideTo(checked ? 1 : 0); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const double opacity = isEnabled() ? 1 : Theme::disabledOpacity;
    // The margin leaves room for the focus ring, which is 2 wide. A switch of 42 by 26 has a track
    // of 36 by 20.
    const QRectF track = QRectF(rect()).adjusted(3, 3, -3, -3);
    // The neutral track stays at full strength while the accent fades in over it, so the
    // background does not show through halfway. At position 1 it is left out, which keeps it from
    // tinting the smooth edges of the accent.
    painter.setOpacity(opacity * (position_ < 1 ? 1 : 0));
    Surface{kCapsule, Theme::markBorder}.paint(painter, track);
    painter.setOpacity(opacity * position_);
    Surface{kCapsule, Theme::accent, kAccentOutline}.paint(painter, track);
    painter.setOpacity(isEnabled() ? 1 : 0.7);
    const double side = track.height() - 4;
    // On a track of 36 by 20 the knob is 16 wide and travels 16, from x = 5 to 21, which leaves 2
    // free at either end.
    const QRectF knob(track.x() + 2 + position_ * (track.width() - track.height()), track.y() + 2, side,
                      side);
    Surface{kCapsule, Color(0x1F000000, 0x40000000)}.paint(painter, knob.translated(0, 0.75));
    Surface{kCapsule, Theme::onCta}.paint(painter, knob);
    if (showsFocus(*this)) paintFocusRing(painter, rect(), kCapsule);
  }

 private:
  void slideTo(double target) {
    // Stopping first leaves position_ where the knob is, so a press at 0.4 turns it back from
    // there.
    slide_.stop();
    // A hidden switch jumps to its place, so nothing is still moving when it appears.
    if (!isVisible()) {
      position_ = target;
      return;
    }
    slide_.setKeyValues({{0, position_}, {1, target}});
    slide_.start();
  }

  QVariantAnimation slide_;
  double position_ = 0;
};

void paintCheckMark(QPainter& painter, const QRect& rect, bool checked) {
  if (!checked) return Surface{4, Theme::surface, Theme::faint.faded(0.7)}.paint(painter, rect);
  Surface{4, Theme::accent, kAccentOutline}.paint(painter, rect);
  paintSymbol(painter, rect, "checkmark", Font::bold(11), Theme::onCta);
}

View toggleRow(const Views& content, const TwoWay<bool>& on) {
  Pressable* button = nullptr;
  const View view = pressable(row(content).padding(3), flipping(on), Surface{6}).storeIn(button);
  button->showChecked(on.get);
  return view;
}

}  // namespace

View toggleSwitch(Text name, TwoWay<bool> on) {
  return View(new Switch(on)).size(42, 26).accessibleName(std::move(name));
}

// Hugging keeps the empty space beside the title from taking clicks.
View checkBox(Text title, TwoWay<bool> on) { return checkRow(label(std::move(title)), std::move(on)).hug(); }

View checkRow(View content, TwoWay<bool> on) {
  return toggleRow({canvas(on.get, &paintCheckMark).size(16, 16), content}, on);
}

View disclosure(Text title, TwoWay<bool> expanded, View content) {
  const View header =
      toggleRow({symbol([expanded] { return expanded.get() ? "chevron.down" : "chevron.right"; },
                        Font::semibold(10), Theme::secondary),
                 label(std::move(title))},
                expanded);
  // The header becomes the control of the whole, so a name, a tooltip or focus given to the
  // disclosure goes there. The padding of 0 puts content that is no bare box into one, so hiding
  // it leaves the visibility of the widget inside alone.
  return {column({header, content.padding(0).visible(expanded.get)}).widget(), header.widget()};
}

}  // namespace fenwa::desktop
