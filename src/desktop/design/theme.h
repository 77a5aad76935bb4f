#pragma once

#include <optional>

#include <QColor>
#include <QString>

namespace fenwa::desktop {

// A colour with a light and a dark value. It is resolved each time it is drawn, so whatever holds one follows
// the appearance and the brand without being told.
class Color {
 public:
  // The appearances in which the tenant's brand colour, once known, replaces the colour's own value.
  enum class Branded { never, light, always };

  constexpr Color() = default;  // Clear.
  constexpr Color(QRgb light, QRgb dark, Branded branded = Branded::never)
      : light_(light), dark_(dark), branded_(branded) {}
  Color(const QColor& fixed) : Color(fixed.rgba(), fixed.rgba()) {}

  constexpr Color faded(double opacity) const {
    Color color = *this;
    color.opacity_ *= opacity;
    return color;
  }

  QColor resolved() const;
  bool operator==(const Color&) const = default;

 private:
  QRgb light_ = 0;
  QRgb dark_ = 0;
  Branded branded_ = Branded::never;
  double opacity_ = 1;
};

namespace Theme {

inline constexpr Color bg{0xFFF2F3F5, 0xFF181D23};
inline constexpr Color surface{0xFFFCFCFD, 0xFF222830};
inline constexpr Color surfaceTint{0xFFF8F9FA, 0xFF1F252C};
inline constexpr Color text{0xFF272E36, 0xFFE7EBF0};
inline constexpr Color secondary{0xFF65707D, 0xFFA2ACB7};
inline constexpr Color faint{0xFF8B97A2, 0xFF7C8691};
inline constexpr Color border{0xFFE4E7EB, 0xFF343D48};
inline constexpr Color cardBorder{0xBDE4E7EB, 0xFF343D48};
inline constexpr Color markBorder{0xFFD8DADE, 0xFF4A5461};
inline constexpr Color accentSoft{0xFFF0F3F6, 0xFF1D242C};
inline constexpr Color good{0xFF34765F, 0xFF8DC4AB};
inline constexpr Color online{0xFF22C55E, 0xFF34D399};
inline constexpr Color danger{0xFFB94942, 0xFFEF9F98};
inline constexpr Color warning{0xFFB26A00, 0xFFE3A44A};
// Links and chosen items stand out from secondary text in both appearances.
inline constexpr Color link{0xFF516B85, 0xFFB4C2D1};
inline constexpr Color meterNeutral{0xFF637D98, 0xFF88919B};
inline constexpr Color onCta{0xFFFFFFFF, 0xFFFFFFFF};
inline constexpr Color iconBg = accentSoft;
inline constexpr Color iconInk = link;
// Without a brand colour the dark value is lighter than the light one, so that it still stands off the dark
// background.
inline constexpr Color accent{0xFF2D3946, 0xFF4F6580, Color::Branded::always};
inline constexpr Color powerRing{0xFF2D3946, 0xFFA2ACB7, Color::Branded::light};
inline constexpr Color focusRing{0xFF4C8DD6, 0xFF6FA8E8};
inline constexpr Color selection{0x474C8DD6, 0x596FA8E8};
inline constexpr Color scrim{0x52141A21, 0x8C05080B};
inline constexpr Color shadow{0x0F293847, 0x0F293847};
inline constexpr Color clear;

inline constexpr double cardRadius = 16;
inline constexpr double controlRadius = 9;
inline constexpr int fieldHeight = 42;
inline constexpr int spacing = 8;
inline constexpr double disabledOpacity = 0.45;

// Appearance and brand are QProperties underneath, and a change repaints every window.
bool isDark();
// "light", "dark", or anything else to follow the system.
void setAppearance(const QString& appearance);
void setSystemIsDark(bool dark);
std::optional<QColor> brand();
void setBrand(const std::optional<QColor>& color);

// Reads six hexadecimal digits with an optional "#"; anything else is no colour.
std::optional<QColor> parse(const std::optional<QString>& text);

}  // namespace Theme
}  // namespace fenwa::desktop
