#pragma once

#include <QImage>

// The application's icons, derived from the tenant's logo so that no tenant has to supply artwork.
namespace fenwa::desktop::LogoArt {

// The logo's mark without its background, as a black silhouette of `points` a side at two pixels a point.
// Null when the logo gives no clean mark.
QImage menuBarTemplate(const QImage& logo, int points);

// The logo on a white rounded plate with a shadow, `side` pixels a side (the Dock's icon has 1024). The
// icons of the last logo are kept, for the next call with the same logo and side; call it from the interface
// thread only.
QImage dockIcon(const QImage& logo, int side = 1024);

}  // namespace fenwa::desktop::LogoArt
