/*
 * Checks the icons derived from a logo by drawing small synthetic logos and probing pixels of the
 * result. The logos are an opaque square, a rounded one and a bare mark, since the background
 * decides how each is fitted. The last test compares the status icon's size at different rates.
 */
#include "desktop/shell/logo_art.h"

#include <QPainter>
#include <gtest/gtest.h>

#include "desktop/shell/status_item.h"
#include "support/desktop/window_driver.h"

namespace fenwa::desktop {
namespace {

// A square of `behind` with these corners, and a black mark off its centre.
QImage logo(QColor behind, int cornerRadius = 0, const QRect& mark = {60, 70, 50, 50}) {
  QImage image(200, 200, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  painter.setBrush(behind);
  painter.drawRoundedRect(image.rect(), cornerRadius, cornerRadius);
  // A default QRect is invalid, which gives a logo without a mark.
  if (mark.isValid()) painter.fillRect(mark, Qt::black);
  return image;
}

TEST(LogoArt, TheMenuBarIconIsTheMarkAloneCroppedToItsSquare) {
  for (const QImage& source : {logo(Qt::white), logo(Qt::red, 40), logo(Qt::transparent)}) {
    const QImage icon = LogoArt::menuBarTemplate(source, 18);
    // An 18-point icon is made at twice that many pixels.
    ASSERT_EQ(icon.size(), QSize(36, 36));
    // 4 and 31 are equally far from the two edges of 36 pixels, so the mark is centred although it
    // was not in the logo.
    for (const int inside : {4, 31}) EXPECT_EQ(icon.pixelColor(inside, inside), QColor(Qt::black));
    for (const int outside : {1, 35}) EXPECT_EQ(icon.pixelColor(outside, outside).alpha(), 0);
  }
  // A plain square, a mark of 10 pixels in 200 and a null image yield no icon.
  for (const QImage& unusable : {logo(Qt::red, 0, {}), logo(Qt::white, 0, {90, 90, 10, 10}), QImage()}) {
    EXPECT_TRUE(LogoArt::menuBarTemplate(unusable, 18).isNull());
  }
}

TEST(LogoArt, TheDockIconFitsTheLogoToItsPlate) {
  const auto leftEdgeOfMark = [](const QImage& source) {
    const QImage icon = LogoArt::dockIcon(source);
    EXPECT_EQ(icon.pixelColor(20, 20).alpha(), 0);
    // Walks right along one row until the plate ends. value() is the largest colour channel, so
    // red and white both count as bright and the black mark stops the walk.
    int x = 110;
    while (x < 900 && icon.pixelColor(x, 500).value() > 127) ++x;
    return x;
  };
  // The mark starts at 60 of 200 pixels, 0.3 of the logo's width. A square logo placed at 100 and
  // 824 wide therefore has its mark at 100 + 247.2, about 347.
  EXPECT_NEAR(leftEdgeOfMark(logo(Qt::red)), 100 + 0.3 * 824, 2);
  EXPECT_NEAR(leftEdgeOfMark(logo(Qt::red, 40)), 67 + 0.3 * 890, 2);
  EXPECT_NEAR(leftEdgeOfMark(logo(Qt::transparent)), 215 + 0.3 * 593, 2);
}

// A small icon is drawn at its own size, and looks like the Dock's icon made smaller.
TEST(LogoArt, TheDockIconIsDrawnAtTheSizeItIsShown) {
  for (const QImage& source : {logo(Qt::red), logo(Qt::red, 40), logo(Qt::transparent)}) {
    const QImage large = LogoArt::dockIcon(source);
    const QImage small = LogoArt::dockIcon(source, 128);
    ASSERT_EQ(small.size(), QSize(128, 128));
    EXPECT_EQ(LogoArt::dockIcon(source, 128), small);
    const QImage reduced = large.scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_ARGB32);
    const QImage drawn = small.convertToFormat(QImage::Format_ARGB32);
    int unlike = 0;
    for (int y = 0; y < 128; ++y) {
      for (int x = 0; x < 128; ++x) {
        const QRgb a = reduced.pixel(x, y);
        const QRgb b = drawn.pixel(x, y);
        // The channel that differs most decides, so a change in colour or in alpha alone is
        // noticed.
        const int apart = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        if (apart > 48) ++unlike;
      }
    }
    // Only the antialiased edges of the plate and the mark may differ.
    EXPECT_LT(unlike, 128 * 128 / 50);
  }
}

TEST(LogoArt, TheDockIconFollowsALogoRedrawnInPlace) {
  QImage source = logo(Qt::white);
  const QImage before = LogoArt::dockIcon(source);
  EXPECT_EQ(LogoArt::dockIcon(source), before);
  // Same QImage object, new pixels: an icon remembered for the old content must not be returned.
  QPainter(&source).fillRect(source.rect(), Qt::black);
  const QImage after = LogoArt::dockIcon(source);
  // This point lies on the plate above the mark, so it shows the logo's background.
  EXPECT_EQ(after.pixelColor(512, 150), QColor(Qt::black));
  EXPECT_EQ(before.pixelColor(512, 150), QColor(Qt::white));
}

TEST(LogoArt, TheRatesKeepTheirWidthAsTheyChange) {
  testing::InstallDesignOnce();
  // Both icons must be equally wide, or the status item would shift as the rates change.
  const QImage idle = iconWithRates({}, 0, 0);
  const QImage active = iconWithRates({}, 999 * 1024, 12 * 1024);
  EXPECT_EQ(idle.size(), active.size());
  EXPECT_NE(idle, active);
}

}  // namespace
}  // namespace fenwa::desktop
