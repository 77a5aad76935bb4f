#pragma once

#include <QImage>

// The application's icons, derived from the tenant's logo so that no tenant has to supply artwork.
namespace fenwa::desktop::LogoArt {

// The logo's mark without its background, as a black silhouette of `points` a side at two pixels a point.
// Null when the logo gives no clean mark.
QImage menuBarTemplate(const QImage& logo, int points);

// The logo on a white rounded plate with a shadow, 1024 pixels a side. The last one is kept, for the next
// call with the same logo; call it from the interface thread only.
QImage dockIcon(const QImage& logo);

// Draws what every dock icon shares, so that the first one is made sooner. Any thread may call it.
void prepareDockIcon();

}  // namespace fenwa::desktop::LogoArt
