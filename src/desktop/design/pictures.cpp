/*
 * Draws flags, logos and other images so that they fill a frame with rounded corners. Images are
 * scaled to the device's own pixels and kept that way between paints: flags in one table for the
 * whole program, other pictures in a cache for each view. paintRounded then maps those pixels back
 * onto the frame. Flags and logos have something to draw in place of a null image.
 */
#include "desktop/design/pictures.h"

#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include "desktop/design/canvas.h"
#include "desktop/design/dynamic.h"
#include "desktop/design/symbol.h"
#include "desktop/design/text_block.h"

namespace fenwa::desktop {
namespace {

// Scales until both sides are covered, then cuts out the middle: 400 by 200 for a frame of 100 by
// 100 becomes 200 by 100 and loses 50 on either side.
QImage scaledToFill(const QImage& image, const QSize& pixels) {
  const QImage scaled = image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  return scaled.copy(
      {QPoint(scaled.width() - pixels.width(), scaled.height() - pixels.height()) / 2, pixels});
}

QSize pixelsOf(const QPainter& painter, const QRectF& rect) {
  // A frame of 20 by 14 at a ratio of 2 needs 40 by 28 pixels.
  return (rect.size() * painter.device()->devicePixelRatioF()).toSize();
}

// Filling with the image, unlike clipping it, leaves the corners smooth.
void paintRounded(QPainter& painter, const QRectF& rect, QImage image, double radius) {
  // With a ratio of 1 the brush counts in pixels, so 40 pixels in a frame 20 wide are scaled by
  // 0.5. The image is a copy, and the caller's keeps its ratio.
  image.setDevicePixelRatio(1);
  const double scale = rect.width() / image.width();
  QBrush brush(image);
  brush.setTransform(QTransform::fromTranslate(rect.x(), rect.y()).scale(scale, scale));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(roundedPath(rect, radius), brush);
}

QString firstCharacter(const QString& text) {
  return text.left(
      std::max<qsizetype>(QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, text).toNextBoundary(), 0));
}

}  // namespace

QImage Flags::image(const QString& region, const QSize& pixels) {
  static const QRegularExpression kCode(R"(\A[a-zA-Z]{2}\z)");
  static QHash<QString, QImage> scaled;
  // Only two Latin letters get as far as the resource path and the table.
  if (!kCode.match(region).hasMatch()) return {};
  const QString key = QString("%1 %2 %3").arg(region.toLower()).arg(pixels.width()).arg(pixels.height());
  if (!scaled.contains(key)) {
    const QImage flag(":/flags/" + region.toLower() + ".png");
    // A missing flag is stored as a null image too, so that it is not looked for on every paint.
    scaled.insert(key, flag.isNull() ? flag : scaledToFill(flag, pixels));
  }
  return scaled.value(key);
}

View FlagView(Text region, int width, int height) {
  return canvas(Value<QString>(std::move(region)), &paintFlag).size(width, height);
}

void paintFlag(QPainter& painter, const QRect& rect, const QString& region) {
  constexpr double kRadius = 3;
  constexpr Color kOutline{0x21000000, 0x21000000};
  const QImage flag = Flags::image(region, pixelsOf(painter, rect));
  if (flag.isNull()) {
    Surface{kRadius, Theme::accentSoft}.paint(painter, rect);
    paintSymbol(painter, rect, "globe", Font::regular(rect.height() * 0.62), Theme::secondary);
    return;
  }
  paintRounded(painter, rect, flag, kRadius);
  // The outline is one device pixel wide, which is 0.5 at a ratio of 2.
  Surface{kRadius, Theme::clear, kOutline, 1 / painter.device()->devicePixelRatioF()}.paint(painter, rect);
}

View LogoView(Value<QImage> logo, Text appName, int size) {
  const double radius = size * 0.24;
  const auto paintInitial = [=](QPainter& painter, const QRect& rect, const QString& name) {
    Surface{radius, Theme::accent}.paint(painter, rect);
    paintLine(painter, rect, firstCharacter(name), Font::bold(size * 0.5), Theme::onCta, Qt::AlignHCenter);
  };
  return when([logo] { return logo().isNull(); },
              [=] { return canvas(Value<QString>(appName), paintInitial).size(size, size); },
              [=] { return picture(logo, size, size, radius); })
      .size(size, size);
}

View picture(Value<QImage> image, int width, int height, double radius) {
  // Scaled once for each image and size, not on every paint.
  struct Scaled {
    qint64 source = 0;
    QImage image;
  };
  // The cache is shared by pointer because the function is const when called, and copies of it
  // should use the same scaled image.
  const auto paint = [radius, scaled = std::make_shared<Scaled>()](QPainter& painter, const QRect& rect,
                                                                   const QImage& shown) {
    if (shown.isNull()) return;
    const QSize pixels = pixelsOf(painter, rect);
    // The cache key changes with the image's content, and the size with the frame or the screen's
    // ratio. On the first paint the empty cached image has the wrong size, which forces the
    // scaling.
    if (scaled->source != shown.cacheKey() || scaled->image.size() != pixels) {
      *scaled = {shown.cacheKey(), scaledToFill(shown, pixels)};
    }
    paintRounded(painter, rect, scaled->image, radius);
  };
  return canvas(std::move(image), paint).size(width, height);
}

}  // namespace fenwa::desktop
