/*
 * Turns a Font description into a QFont that suits the platform and the interface language. On
 * Cocoa the system font is used; elsewhere a Latin family comes first and a Han family for the
 * current language second.
 */
#include "desktop/design/font.h"

#include <algorithm>

#include <QFontDatabase>
#include <QGuiApplication>

#include "desktop/i18n/l.h"

namespace fenwa::desktop {
namespace {

QString hanFamily() {
  switch (L::current()) {
    case L::Lang::zhHant:
      return "Noto Sans CJK TC";
    case L::Lang::ja:
      return "Noto Sans CJK JP";
    default:
      return "Noto Sans CJK SC";
  }
}

QStringList families(bool monospaced) {
  // Read once, so the first call must come after the QGuiApplication is created.
  static const bool kHasOwnFonts = QGuiApplication::platformName() == "cocoa";
  if (kHasOwnFonts) {
    return {QFontDatabase::systemFont(monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont)
                .family()};
  }
  return {monospaced ? "DejaVu Sans Mono" : "Inter", hanFamily()};
}

}  // namespace

QFont Font::resolved() const {
  QFont font(families(isMonospaced));
  font.setStyleHint(isMonospaced ? QFont::Monospace : QFont::SansSerif, QFont::NoSubpixelAntialias);
  // Qt rejects pixel sizes of 0 or less, hence the minimum of 1.
  font.setPixelSize(std::max(1, qRound(size)));
  font.setWeight(weight);
  font.setUnderline(isUnderlined);
  // Unhinted advances are the same at every scale factor, so a layout is too.
  font.setHintingPreference(QFont::PreferVerticalHinting);
  return font;
}

// Size 13 gives 16.38, so 16.
int Font::lineHeight() const { return qRound(size * 1.26); }

}  // namespace fenwa::desktop
