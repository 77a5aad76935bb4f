/*
 * Resolves colours against three shared properties: the appearance chosen, that of the system, and
 * the brand colour. Setters go through change, which ignores equal values and otherwise repaints
 * the top-level windows. Because a Color looks the state up whenever it is resolved, nothing that
 * holds one has to be updated.
 */
#include "desktop/design/theme.h"

#include <QApplication>
#include <QProperty>
#include <QRegularExpression>
#include <QWidget>

#include "desktop/i18n/format.h"

namespace fenwa::desktop {
namespace {

struct State {
  // Empty while the system is followed, so that a change of the system shows at once.
  QProperty<std::optional<bool>> chosenDark;
  QProperty<bool> systemDark{false};
  QProperty<std::optional<QColor>> brand;
};

State& state() {
  static State state;
  return state;
}

template <class T>
void change(QProperty<T>& property, const T& value) {
  if (property.value() == value) return;
  property = value;
  for (QWidget* window : QApplication::topLevelWidgets()) window->update();
}

}  // namespace

QColor Color::resolved() const {
  const bool dark = Theme::isDark();
  QColor color = QColor::fromRgba(dark ? dark_ : light_);
  // The brand comes before the opacity, so a faded colour fades its brand replacement too.
  if (branded_ == Branded::always || (branded_ == Branded::light && !dark))
    color = Theme::brand().value_or(color);
  if (opacity_ != 1) color.setAlphaF(static_cast<float>(color.alphaF() * opacity_));
  return color;
}

bool Theme::isDark() { return state().chosenDark.value().value_or(state().systemDark.value()); }

void Theme::setAppearance(const QString& appearance) {
  const bool chosen = appearance == "light" || appearance == "dark";
  change(state().chosenDark, chosen ? std::optional(appearance == "dark") : std::nullopt);
}

void Theme::setSystemIsDark(bool dark) { change(state().systemDark, dark); }

std::optional<QColor> Theme::brand() { return state().brand.value(); }

void Theme::setBrand(const std::optional<QColor>& color) { change(state().brand, color); }

std::optional<QColor> Theme::parse(const std::optional<QString>& text) {
  // A sign may stand in for the first digit, as it may in any integer.
  static const QRegularExpression kDigits(R"(\A#?([0-9a-fA-F]{6}|\+[0-9a-fA-F]{5}|-00000)\z)");
  const auto match = kDigits.match(Format::withoutEdgeSpaces(text.value_or(QString())));
  if (!match.hasMatch()) return std::nullopt;
  // The sign counts as one of the six places, so "-00000" reads as 0, which is black. QColor
  // ignores the alpha bits of a QRgb and makes the colour opaque.
  return QColor(static_cast<QRgb>(match.captured(1).toInt(nullptr, 16)));
}

}  // namespace fenwa::desktop
