/*
 * Turns the model's logo and connection state into the icon of the menu bar or tray. Two followers
 * share `mark_`: the logo's one fills it through `takeLogo`, and the state's one reads it in
 * `draw`, so the logo's is set up first. `platform::HasMenuBarItems()` decides between a black
 * silhouette with rates and a coloured icon without them.
 */
#include "desktop/shell/status_item.h"

#include <QApplication>
#include <QPainter>

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/shell/bundle.h"
#include "desktop/shell/logo_art.h"
#include "desktop/shell/sidebar.h"
#include "platform/dock/dock.h"

namespace fenwa::desktop {
namespace {

constexpr int kMarkSide = 18;
constexpr int kHeight = 22;
constexpr int kTextStart = kMarkSide + 4;
constexpr int kPixelRatio = 2;
constexpr int kTrayPixels = 128;
constexpr double kIdleOpacity = 0.5;

QImage clearImage(const QSize& pixels, double ratio) {
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  // `pixels` counts real pixels; the ratio makes painters on the image work in points. The fill is
  // needed because a new QImage holds uninitialised memory.
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  return image;
}

QImage dimmed(const QImage& image) {
  QImage result = clearImage(image.size(), image.devicePixelRatio());
  QPainter painter(&result);
  painter.setOpacity(kIdleOpacity);
  painter.drawImage(0, 0, image);
  return result;
}

QImage silhouetteOf(const QImage& logo) {
  // A logo that yields no silhouette is replaced by a system symbol, so the menu bar still gets a
  // mark.
  QImage mark = LogoArt::menuBarTemplate(logo, kMarkSide);
  if (!mark.isNull()) return mark;
  return symbolPixmap("shield.lefthalf.filled", Font::regular(15), Qt::black, kPixelRatio).toImage();
}

}  // namespace

QImage iconWithRates(const QImage& icon, double down, double up) {
  constexpr Font kFont = Font::medium(9).tabular();
  const QString upText = "↑ " + Format::rate(up).text();
  const QString downText = "↓ " + Format::rate(down).text();
  // The sample text reserves room for three digits, and tabular digits are equally wide, so the
  // item keeps its width as rates change. A longer text still widens it.
  const int widest =
      std::max({textWidth(upText, kFont), textWidth(downText, kFont), textWidth("↓ 000 KB/s", kFont)});

  // With a widest text of 50 points this is (22 + 50) by 22 points, hence 144 by 44 pixels.
  QImage image = clearImage(QSize(kTextStart + widest, kHeight) * kPixelRatio, kPixelRatio);
  QPainter painter(&image);
  painter.drawImage(QRect(0, (kHeight - kMarkSide) / 2, kMarkSide, kMarkSide), icon);
  // Each line is 11 points high. The second is moved by only 10, so it runs from 10.5 to 21.5 and
  // stays inside the 22 points.
  const QRectF line(kTextStart, 0.5, widest, kHeight / 2.0);
  paintLine(painter, line, upText, kFont, QColor(Qt::black));
  paintLine(painter, line.translated(0, 10), downText, kFont, QColor(Qt::black));
  return image;
}

StatusItem::StatusItem(AppModel& model, Commands& commands) : menu_(model, commands) {
  setContextMenu(&menu_);
  follow(this, Value<QImage>([&model] { return model.logo(); }),
         [this](const QImage& logo) { takeLogo(logo.isNull() ? bundledLogo() : logo); });
  const Value<Look> look = [&model] {
    const bool showsRates = platform::HasMenuBarItems();
    // The logo's cache key makes a new logo count as a change without comparing pixels. Where
    // rates are not shown they stay 0, so traffic alone leaves the `Look` equal.
    return Look{model.logo().cacheKey(), model.connected(), model.busy(), showsRates ? model.downRate() : 0,
                showsRates ? model.upRate() : 0};
  };
  follow(this, look, [this](const Look& now) { draw(now); });
  follow(this, Text([&model] { return model.appName(); }) + " · " + connectionText(model),
         [this](const QString& tip) { setToolTip(tip); });
  // In the menu bar a click opens the menu.
  connect(this, &QSystemTrayIcon::activated, this, [&commands](ActivationReason reason) {
    if (reason == Trigger && !platform::HasMenuBarItems()) commands.openWindow->trigger();
  });
  show();
}

void StatusItem::takeLogo(const QImage& logo) {
  // An X server refuses a window icon of the Dock's size.
  const QImage icon = LogoArt::dockIcon(logo, platform::HasMenuBarItems() ? 1024 : kTrayPixels);
  QApplication::setWindowIcon(QPixmap::fromImage(icon));
  mark_ = platform::HasMenuBarItems() ? silhouetteOf(logo) : icon;
}

void StatusItem::draw(const Look& look) {
  // Connected or busy gives the full mark, anything else the dimmed one. Rates need a connection,
  // so a busy item that is not yet connected shows the mark alone.
  QImage image = look.connected || look.busy ? mark_ : dimmed(mark_);
  if (look.connected && platform::HasMenuBarItems()) image = iconWithRates(mark_, look.down, look.up);
  QIcon icon(QPixmap::fromImage(image));
  // As a mask only the shape counts and macOS picks the colour to suit the menu bar, which is why
  // the silhouette and the rates are drawn in black.
  icon.setIsMask(platform::HasMenuBarItems());
  setIcon(icon);
}

}  // namespace fenwa::desktop
