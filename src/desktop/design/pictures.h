#pragma once

#include <QImage>

#include "desktop/design/view.h"

namespace fenwa::desktop {

namespace Flags {

// The flag of a two-letter region code in either case, filling `pixels`; null when there is none.
QImage image(const QString& region, const QSize& pixels);

}  // namespace Flags

// The region's flag, or a globe on a soft tile when it has none.
View FlagView(Text region, int width, int height);
void paintFlag(QPainter& painter, const QRect& rect, const QString& region);

// The tenant's logo, or the first character of its name on the brand colour while `logo` is null.
View LogoView(Value<QImage> logo, Text appName, int size);

// An image scaled to fill its frame.
View picture(Value<QImage> image, int width, int height, double radius = 0);

}  // namespace fenwa::desktop
