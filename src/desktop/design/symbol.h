#pragma once

#include <QPixmap>

#include "desktop/design/font.h"
#include "desktop/design/view.h"

namespace fenwa::desktop {

// Symbols are named in symbols.txt. Like a glyph, one takes its size and its weight from a font.
View symbol(Text name, Font font = {}, Value<Color> color = Theme::text);

bool hasSymbol(const QString& name);
// The side of the square that a symbol takes at this font.
int symbolSide(const Font& font);
// Draws the symbol centred in `rect`.
void paintSymbol(QPainter& painter, const QRectF& rect, const QString& name, const Font& font,
                 const Color& color);
QPixmap symbolPixmap(const QString& name, const Font& font, const QColor& color, double pixelRatio);

}  // namespace fenwa::desktop
