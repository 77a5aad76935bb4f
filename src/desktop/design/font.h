#pragma once

#include <QFont>

namespace fenwa::desktop {

// The interface font at a size in points.
struct Font {
  double size = 13;
  QFont::Weight weight = QFont::Normal;
  bool isMonospaced = false;
  bool isTabular = false;
  bool isUnderlined = false;

  static constexpr Font regular(double size) { return {size, QFont::Normal}; }
  static constexpr Font medium(double size) { return {size, QFont::Medium}; }
  static constexpr Font semibold(double size) { return {size, QFont::DemiBold}; }
  static constexpr Font bold(double size) { return {size, QFont::Bold}; }

  constexpr Font monospaced() const { return with(&Font::isMonospaced, true); }
  // Every digit takes the same room, so that a changing number does not push its neighbours about.
  constexpr Font tabular() const { return with(&Font::isTabular, true); }
  constexpr Font underlined(bool on = true) const { return with(&Font::isUnderlined, on); }

  // Han characters take the forms of the interface language, so a binding that calls this follows it.
  QFont resolved() const;
  // The same whatever the script, so that a line is as tall in Chinese as in English.
  int lineHeight() const;

  bool operator==(const Font&) const = default;

 private:
  constexpr Font with(bool Font::* trait, bool on) const {
    Font font = *this;
    font.*trait = on;
    return font;
  }
};

}  // namespace fenwa::desktop
