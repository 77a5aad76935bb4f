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
  if (mark.isValid()) painter.fillRect(mark, Qt::black);
  return image;
}

TEST(LogoArt, TheMenuBarIconIsTheMarkAloneCroppedToItsSquare) {
  for (const QImage& source : {logo(Qt::white), logo(Qt::red, 40), logo(Qt::transparent)}) {
    const QImage icon = LogoArt::menuBarTemplate(source, 18);
    ASSERT_EQ(icon.size(), QSize(36, 36));
    for (const int inside : {4, 31}) EXPECT_EQ(icon.pixelColor(inside, inside), QColor(Qt::black));
    for (const int outside : {1, 35}) EXPECT_EQ(icon.pixelColor(outside, outside).alpha(), 0);
  }
  for (const QImage& unusable : {logo(Qt::red, 0, {}), logo(Qt::white, 0, {90, 90, 10, 10}), QImage()}) {
    EXPECT_TRUE(LogoArt::menuBarTemplate(unusable, 18).isNull());
  }
}

TEST(LogoArt, TheDockIconFitsTheLogoToItsPlate) {
  const auto leftEdgeOfMark = [](const QImage& source) {
    const QImage icon = LogoArt::dockIcon(source);
    EXPECT_EQ(icon.pixelColor(20, 20).alpha(), 0);
    int x = 110;
    while (x < 900 && icon.pixelColor(x, 500).value() > 127) ++x;
    return x;
  };
  EXPECT_NEAR(leftEdgeOfMark(logo(Qt::red)), 100 + 0.3 * 824, 2);
  EXPECT_NEAR(leftEdgeOfMark(logo(Qt::red, 40)), 67 + 0.3 * 890, 2);
  EXPECT_NEAR(leftEdgeOfMark(logo(Qt::transparent)), 215 + 0.3 * 593, 2);
}

TEST(LogoArt, TheDockIconFollowsALogoRedrawnInPlace) {
  QImage source = logo(Qt::white);
  const QImage before = LogoArt::dockIcon(source);
  EXPECT_EQ(LogoArt::dockIcon(source), before);
  QPainter(&source).fillRect(source.rect(), Qt::black);
  const QImage after = LogoArt::dockIcon(source);
  EXPECT_EQ(after.pixelColor(512, 150), QColor(Qt::black));
  EXPECT_EQ(before.pixelColor(512, 150), QColor(Qt::white));
}

TEST(LogoArt, TheRatesKeepTheirWidthAsTheyChange) {
  testing::InstallDesignOnce();
  const QImage idle = iconWithRates({}, 0, 0);
  const QImage active = iconWithRates({}, 999 * 1024, 12 * 1024);
  EXPECT_EQ(idle.size(), active.size());
  EXPECT_NE(idle, active);
}

}  // namespace
}  // namespace fenwa::desktop
