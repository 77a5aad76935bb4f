/*
 * Builds two kinds of self-painted button on Pressable. The constructors bind whatever may change
 * to plain members, and the size hints and paint code read only those members. Because follow()
 * applies the first value at once, a Button has its title and style before its constructor
 * returns. Its measures come from the style, while the round button has a fixed look and gets its
 * size from IconCircleButton().
 */
#include "desktop/design/button.h"

#include <QPainter>

#include "desktop/design/pressable.h"
#include "desktop/design/symbol.h"
#include "desktop/design/text_block.h"

namespace fenwa::desktop {
namespace {

class Button : public Pressable {
 public:
  Button(Text icon, Text title, Value<ButtonStyle> style, Action action) : Pressable(std::move(action)) {
    track(std::move(icon), icon_);
    follow(this, std::move(title), [this](const QString& now) { setTitle(title_ = now); });
    follow(this, std::move(style), [this](const ButtonStyle& now) { setLook(now); });
  }

  QSize sizeHint() const override {
    return {std::max(contentWidth() + 2 * style_.inset, style_.leastWidth),
            std::max(style_.titleFont.lineHeight(), style_.leastHeight)};
  }
  // A full-width button may be squeezed to its least width; any other asks for room for its whole
  // content.
  QSize minimumSizeHint() const override {
    return style_.fullWidth ? QSize(style_.leastWidth, 0) : sizeHint();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (!isEnabled() && style_.disabledOpacity < 1) return paintFaded(painter);
    if (isDown()) painter.setOpacity(style_.pressedOpacity);
    paintFace(painter);
  }

 private:
  static constexpr int kIconGap = 6;

  void setLook(const ButtonStyle& style) {
    style_ = style;
    // Hovering or pressing changes the fill alone; the rest of the surface is shared by both
    // looks.
    Surface lit = style.surface;
    lit.fill = style.litFill;
    setSurfaces(style.surface, lit);
    setSizePolicy(style.fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The size hints depend on the style, so the surrounding layout has to ask for them again.
    updateGeometry();
  }

  int iconWidth() const {
    // The gap counts only between an icon and a title, so that an icon alone sits centred.
    return icon_.isEmpty() ? 0 : symbolSide(iconFont()) + (title_.isEmpty() ? 0 : kIconGap);
  }
  int contentWidth() const { return iconWidth() + textWidth(title_, style_.titleFont); }
  Font iconFont() const { return Font::regular(style_.titleFont.size); }

  void paintFace(QPainter& painter) const {
    paintSurface(painter);
    // Long content may run into the inset but keeps 6 from each edge, or the inset if that is
    // smaller. With an inset of 18, a width of 120 and content of 130, it gets 108 and starts at
    // 6.
    const int content = std::min(contentWidth(), width() - std::min(style_.inset, kIconGap) * 2);
    const QRect area((width() - content) / 2, 0, content, height());
    if (!icon_.isEmpty()) {
      paintSymbol(painter, QRect(area.x(), 0, symbolSide(iconFont()), height()), icon_, iconFont(),
                  style_.ink);
    }
    paintLine(painter, area.adjusted(iconWidth(), 0, 0, 0), title_, style_.titleFont, style_.ink);
  }

  // Fades the button as a whole: faded one by one, the fill would show through the title.
  void paintFaded(QPainter& painter) const {
    // Sized in device pixels but painted in logical ones: a button of 100 by 40 at a ratio of 2
    // gets 200 by 80 pixels and stays sharp.
    QPixmap face(size() * devicePixelRatioF());
    face.setDevicePixelRatio(devicePixelRatioF());
    // A new pixmap starts with undefined pixels, which would show wherever the face leaves it
    // bare.
    face.fill(Qt::transparent);
    QPainter facePainter(&face);
    paintFace(facePainter);
    facePainter.end();
    painter.setOpacity(style_.disabledOpacity);
    painter.drawPixmap(0, 0, face);
  }

  QString icon_;
  QString title_;
  ButtonStyle style_;
};

class CircleButton : public Pressable {
 public:
  CircleButton(QString icon, Action action, Value<bool> dot)
      : Pressable(std::move(action)), icon_(std::move(icon)) {
    setSurfaces({kCapsule, Theme::surface, Theme::border}, {kCapsule, Theme::accentSoft, Theme::border});
    track(std::move(dot), dot_);
  }

 protected:
  bool hitButton(const QPoint& point) const override { return roundedPath(rect(), kCapsule).contains(point); }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (!isEnabled()) painter.setOpacity(Theme::disabledOpacity);
    paintSurface(painter);
    paintSymbol(painter, rect(), icon_, Font::regular(15), Theme::text);
    // Drawn last, over the symbol. At a width of 38 the dot spans 23 to 35, which leaves 3 to the
    // top and right edges.
    if (dot_) Surface{kCapsule, Theme::link, Theme::bg, 2}.paint(painter, QRect(width() - 15, 3, 12, 12));
  }

 private:
  QString icon_;
  bool dot_ = false;
};

}  // namespace

View button(Text title, Value<ButtonStyle> style, Action action) {
  return button({}, std::move(title), std::move(style), std::move(action));
}

View button(Text icon, Text title, Value<ButtonStyle> style, Action action) {
  return new Button(std::move(icon), std::move(title), std::move(style), std::move(action));
}

View IconCircleButton(const QString& icon, Text help, Action action, Value<bool> dot) {
  return View(new CircleButton(icon, std::move(action), std::move(dot)))
      .size(38, 38)
      .accessibleName(help)
      .tooltip(help);
}

}  // namespace fenwa::desktop
