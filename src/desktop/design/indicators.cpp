/*
 * Draws the small status views: a spinner turned by a timer, capsule bars, a dot, a chip and a
 * toast. Bars and dot go through canvas(), which takes a value and a function that paints it; the
 * two bars share bar() and differ only in their colours. The toast ties a label to an opacity
 * animation that its text drives.
 */
#include "desktop/design/indicators.h"

#include <algorithm>

#include <QBasicTimer>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>

#include "desktop/design/canvas.h"
#include "desktop/design/label.h"

namespace fenwa::desktop {
namespace {

class Spinner : public QWidget {
 public:
  explicit Spinner(const Color& color) : color_(color) {}

 protected:
  // Each of the 8 steps lasts 1000 / 8 = 125 ms, so a full turn takes a second.
  void showEvent(QShowEvent*) override { timer_.start(1000 / kSpokes, this); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }

  void timerEvent(QTimerEvent*) override {
    lead_ = (lead_ + 1) % kSpokes;
    update();
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(rect()).center());
    painter.rotate(360.0 * lead_ / kSpokes);
    const double radius = width() / 2.0;
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
      // The leading spoke has full strength and those behind it, counter-clockwise, fade: the last
      // one gets 1 - 0.85 * 7 / 8, about 0.26.
      painter.setPen(QPen(color_.faded(1 - 0.85 * spoke / kSpokes).resolved(), radius / 4.5, Qt::SolidLine,
                          Qt::RoundCap));
      painter.drawLine(QPointF(0, -radius * 0.48), QPointF(0, -radius * 0.86));
      painter.rotate(-360.0 / kSpokes);
    }
  }

 private:
  static constexpr int kSpokes = 8;

  Color color_;
  QBasicTimer timer_;
  int lead_ = 0;
};

View bar(Value<double> ratio, int height, const Color& track, const Color& fill, const Color& fullFill) {
  // Written so that a ratio that is not a number counts as 0.
  const Value<double> clamped = [ratio] { return ratio() > 0 ? std::min(ratio(), 1.0) : 0.0; };
  const auto paint = [=](QPainter& painter, const QRect& rect, double share) {
    Surface{kCapsule, track}.paint(painter, rect);
    if (share > 0)
      Surface{kCapsule, share < 1 ? fill : fullFill}.paint(painter,
                                                           {0, 0, rect.width() * share, 1.0 * rect.height()});
  };
  return canvas(clamped, paint).height(height).grow().accessibleName([clamped] {
    return QString::number(qRound(clamped() * 100)) + '%';
  });
}

}  // namespace

View spinner(int side, Color color) {
  return View(new Spinner(color)).size(side, side).accessibleName("正在加载…"_t);
}

View progressBar(Value<double> ratio, int height) {
  return bar(std::move(ratio), height, Theme::bg, Theme::accent, Theme::accent);
}

// The fill takes the danger colour only from a ratio of 1 on; at 0.99 it is still neutral.
View UsageMeter(Value<double> ratio, int height) {
  return bar(std::move(ratio), height, Theme::bg, Theme::meterNeutral, Theme::danger);
}

View statusDot(Value<Color> color, int side) {
  const auto paint = [](QPainter& painter, const QRect& rect, const Color& fill) {
    Surface{kCapsule, fill}.paint(painter, rect);
  };
  return canvas(std::move(color), paint).size(side, side);
}

View Chip(Text text, Value<Color> color) {
  return label(std::move(text), Font::medium(11), std::move(color))
      .padding(8, 3)
      .background(Surface{6, Theme::accentSoft})
      .hug();
}

View ToastView(Text text) {
  auto* message = new Label({.lines = 4, .align = Qt::AlignHCenter});
  message->setObjectName("toast");
  message->setLook(Font::medium(12), Theme::bg);
  QWidget* toast =
      View(message).padding(18, 9).background(Surface{18, Theme::text}).padding(24, 0, 24, 28).widget();
  toast->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* effect = new QGraphicsOpacityEffect(toast);
  effect->setOpacity(0);
  toast->setGraphicsEffect(effect);

  auto* fade = new QPropertyAnimation(effect, "opacity", toast);
  fade->setDuration(200);
  fade->setEasingCurve(QEasingCurve::OutQuad);
  // Emitted when the fade reaches its end, not when stop() cuts it short, so a new text during a
  // fade out does not get hidden. After a fade in the opacity is 1 and the toast stays.
  QObject::connect(fade, &QAbstractAnimation::finished, toast,
                   [=] { setShown(toast, effect->opacity() > 0); });
  follow(toast, std::move(text), [=](const QString& now) {
    // The last words stay while the pill fades out.
    if (!now.isEmpty()) {
      message->setContent({now});
      setShown(toast, true);
    }
    // No start value is set, so the animation begins at the present opacity, and a text that
    // arrives halfway through a fade out turns it round without a jump.
    fade->stop();
    fade->setEndValue(now.isEmpty() ? 0.0 : 1.0);
    fade->start();
    // A fade that nobody can see is skipped to its end. That also emits finished, so a toast that
    // starts with an empty text is hidden at once.
    if (!toast->isVisible()) fade->setCurrentTime(fade->duration());
  });
  return {toast, message};
}

}  // namespace fenwa::desktop
