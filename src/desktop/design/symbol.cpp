/*
 * Turns SVG resources into tinted pictures. The view and other painting code meet in paintSymbol,
 * which asks symbolPixmap for a picture in device pixels and centres it. symbolPixmap draws the
 * shape, uses it as a mask for the colour, and keeps the result in QPixmapCache under everything
 * that affects its look.
 */
#include "desktop/design/symbol.h"

#include <cmath>

#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include "desktop/design/canvas.h"

namespace fenwa::desktop {
namespace {

QString fileOf(const QString& name) { return ":/symbols/" + name + ".svg"; }

// The icons are filled outlines one sixteenth of their size thick; a stroke around them makes them bolder.
// Small ones get a little of it too, to hold their own beside text.
double extraStroke(const Font& font) {
  // The result is in units of the 16 by 16 view box. A weight of 700 gives 300 / 350, about 0.86,
  // and weights below normal count as normal.
  const double forWeight = std::max(font.weight - QFont::Normal, 0) / 350.0;
  return font.size > 20 ? forWeight : forWeight + 0.25;
}

}  // namespace

View symbol(Text name, Font font, Value<Color> color) {
  using Look = std::pair<QString, Color>;
  const auto paint = [font](QPainter& painter, const QRect& rect, const Look& look) {
    paintSymbol(painter, rect, look.first, font, look.second);
  };
  return canvas(Value<Look>([name, color] { return Look(name, color()); }), paint)
      .size(symbolSide(font), symbolSide(font));
}

bool hasSymbol(const QString& name) { return QFile::exists(fileOf(name)); }

int symbolSide(const Font& font) { return qRound(font.size * 1.08); }

void paintSymbol(QPainter& painter, const QRectF& rect, const QString& name, const Font& font,
                 const Color& color) {
  const double ratio = painter.device()->devicePixelRatioF();
  const QPixmap pixmap = symbolPixmap(name, font, color.resolved(), ratio);
  // The pixmap measures device pixels, so the corner is found in those and rounded down to keep
  // the picture sharp. At ratio 1.5, a centre of 10 and a width of 17 give 15 - 8.5 = 6.5, then 6,
  // which is 4 in the painter's units.
  const QPointF corner = rect.center() * ratio - QPointF(pixmap.width(), pixmap.height()) / 2;
  painter.drawPixmap(QPointF(std::floor(corner.x()), std::floor(corner.y())) / ratio, pixmap);
}

QPixmap symbolPixmap(const QString& name, const Font& font, const QColor& color, double pixelRatio) {
  // The key holds the resolved colour, so light, dark and branded pictures live side by side and a
  // change of theme needs no clearing.
  const QString key = QString("symbol %1 %2 %3 %4 %5")
                          .arg(name)
                          .arg(font.size)
                          .arg(font.weight)
                          .arg(color.rgba())
                          .arg(pixelRatio);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;

  QFile file(fileOf(name));
  if (!file.open(QIODevice::ReadOnly)) {
    qWarning("no symbol named \"%s\"", qUtf8Printable(name));
    return pixmap;
  }
  const double stroke = extraStroke(font);
  const QString paint =
      stroke > 0 ? QString(R"(stroke="#000" stroke-linejoin="round" stroke-width="%1")").arg(stroke) : "";
  // Without its fill attribute a shape falls back to black, the default of SVG. That is as good as
  // any opaque colour here, since only the coverage survives the tinting below.
  QSvgRenderer renderer(file.readAll().replace(R"(fill="currentColor")", paint.toUtf8()));
  // The stroke must not be cut off at the edge of the picture.
  renderer.setViewBox(QRectF(0, 0, 16, 16).adjusted(-stroke / 2, -stroke / 2, stroke / 2, stroke / 2));

  const int side = qRound(symbolSide(font) * pixelRatio);
  pixmap = QPixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  // SourceIn replaces the colour of what is drawn and multiplies in its alpha, which keeps the
  // smooth edges.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(pixmap.rect(), color);
  painter.end();
  // Set last, because the side and the drawing above are in device pixels.
  pixmap.setDevicePixelRatio(pixelRatio);
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

}  // namespace fenwa::desktop
