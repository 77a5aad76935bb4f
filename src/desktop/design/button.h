/*
 * Describes the look of a button as a constant value and declares the functions that build buttons
 * from it. Each setter returns a changed copy, so calls can be chained, the last one for a member
 * wins, and the shared styles stay as they are. Derived styles are computed from their base at
 * compile time, so an edit to PrimaryButtonStyle also reaches DialogPrimaryStyle and
 * LookAuthPrimary, except where they override it.
 */
#pragma once

#include "desktop/design/font.h"
#include "desktop/design/view.h"

namespace fenwa::desktop {

// The look of a button. The styles below are varied in place: `PrimaryButtonStyle.full().height(42)`.
struct ButtonStyle {
  // Its size also sets the size of the icon.
  Font titleFont = {};
  Color ink = Theme::link;
  Surface surface = {};
  Color litFill = Theme::clear;  // While hovered or pressed.
  // Applies on each side, so it counts twice: a title of 40 with an inset of 18 asks for 76, which
  // a leastWidth of 96 raises to 96.
  int inset = 0;
  int leastWidth = 0;
  int leastHeight = 0;
  bool fullWidth = false;
  // At 1 a disabled button is not faded at all.
  double disabledOpacity = Theme::disabledOpacity;
  double pressedOpacity = 1;

  // Before its callers, or clang does not take them for constant expressions.
  template <class T>
  constexpr ButtonStyle with(T ButtonStyle::* member, T value) const {
    // T is deduced from both parameters and must agree exactly: passing an int for one of the
    // opacities does not compile.
    ButtonStyle style = *this;
    style.*member = value;
    return style;
  }
  constexpr ButtonStyle full(bool on = true) const { return with(&ButtonStyle::fullWidth, on); }
  constexpr ButtonStyle height(int height) const { return with(&ButtonStyle::leastHeight, height); }
  constexpr ButtonStyle minWidth(int width) const { return with(&ButtonStyle::leastWidth, width); }
  constexpr ButtonStyle padding(int horizontal) const { return with(&ButtonStyle::inset, horizontal); }
  constexpr ButtonStyle color(Color color) const { return with(&ButtonStyle::ink, color); }
  constexpr ButtonStyle font(Font font) const { return with(&ButtonStyle::titleFont, font); }
  // Replaces an inset and a height set earlier in the chain: `.height(42).compact()` ends with a
  // least height of 34.
  constexpr ButtonStyle compact() const { return padding(14).height(34); }

  // Lets follow() skip a style that was read again but came out the same, which spares the button
  // a new layout.
  bool operator==(const ButtonStyle&) const = default;
};

// The initialisers must keep the order of the members, and a member left out takes its default
// from the struct.
inline constexpr ButtonStyle PrimaryButtonStyle{.titleFont = Font::semibold(13),
                                                .ink = Theme::onCta,
                                                .surface = {Theme::controlRadius, Theme::accent},
                                                .litFill = Theme::accent.faded(0.88),
                                                .inset = 18,
                                                .leastHeight = 40};
inline constexpr ButtonStyle GhostButtonStyle{.titleFont = Font::medium(13),
                                              .surface = kFieldSurface,
                                              .litFill = Theme::accentSoft,
                                              .inset = 16,
                                              .leastHeight = 40};
inline constexpr ButtonStyle SoftButtonStyle{.titleFont = Font::medium(12),
                                             .surface = {8, Theme::accentSoft},
                                             .litFill = Theme::border,
                                             .inset = 12,
                                             .leastHeight = 30,
                                             .disabledOpacity = 1};
inline constexpr ButtonStyle TextButtonStyle{.titleFont = Font::medium(12),
                                             .surface = {7},
                                             .litFill = Theme::accentSoft,
                                             .inset = 6,
                                             .leastHeight = 27,
                                             .disabledOpacity = 1};
// With no inset, least size or lit fill, it takes just the room of its content, and a press shows
// only as the fade to 0.6.
inline constexpr ButtonStyle LinkButtonStyle{.disabledOpacity = 1, .pressedOpacity = 0.6};

inline constexpr ButtonStyle DialogPrimaryStyle = PrimaryButtonStyle.minWidth(96);
inline constexpr ButtonStyle LookDialogPrimary = DialogPrimaryStyle;
inline constexpr ButtonStyle LookAuthPrimary = PrimaryButtonStyle.font(Font::semibold(14)).height(42).full();
inline constexpr ButtonStyle LookDialogSecondary = GhostButtonStyle.minWidth(80);
inline constexpr ButtonStyle LookWideSecondary = GhostButtonStyle.full();
inline constexpr ButtonStyle ShopSecondaryStyle = LookWideSecondary;

View button(Text title, Value<ButtonStyle> style, Action action);
// With a symbol before the title; either may be empty.
View button(Text icon, Text title, Value<ButtonStyle> style, Action action);

// A round button that `help` names and explains. Only the circle takes clicks.
View IconCircleButton(const QString& icon, Text help, Action action, Value<bool> dot = false);

}  // namespace fenwa::desktop
