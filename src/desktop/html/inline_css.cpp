/*
 * Reads a "style" attribute into lowercase declarations and applies them to text styles, boxes and
 * chips. The declarations keep their written order and the methods go through them from first to
 * last, so a later one generally overrides an earlier one. Lengths pass through length(), which
 * turns units and size keywords into points and gives 0 for what it cannot read; its callers then
 * limit the result. Properties that no method asks for have no effect.
 */
#include "desktop/html/inline_css.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "desktop/html/html_text.h"

namespace fenwa::desktop {
namespace {

// The pixel size of the text that a panel's pages are written for.
constexpr double kPagePixels = 14;

std::optional<double> readNumber(QStringView text) {
  bool ok = false;
  const double number = text.toDouble(&ok);
  return ok && std::isfinite(number) && text == text.trimmed() ? std::optional(number) : std::nullopt;
}

QStringList words(const QString& value) { return value.split(u' ', Qt::SkipEmptyParts); }

void applyDecoration(const QString& value, HTMLStyle& style) {
  if (value.contains("underline")) style.underline = true;
  if (value.contains("line-through")) style.strike = true;
  if (value == "none") {
    style.underline = style.strike = false;
    // Remembered separately because links are underlined by default when drawn, and clearing
    // `underline` alone would not stop that.
    style.noUnderline = true;
  }
}

void applyAlignment(const QString& value, HTMLStyle& style) {
  if (value == "center") style.align = Qt::AlignHCenter;
  if (value == "right" || value == "end") style.align = Qt::AlignRight;
  if (value == "left" || value == "start" || value == "justify") style.align = Qt::AlignLeft;
}

}  // namespace

InlineCss::InlineCss(QStringView attribute, double baseSize) : baseSize_(baseSize) {
  // References are decoded before the split, since the ";" that ends one would otherwise cut a
  // declaration in two. Lowercasing here lets the other methods compare plainly.
  for (const QString& piece : HTML::decode(attribute).toLower().split(u';', Qt::SkipEmptyParts)) {
    const qsizetype colon = piece.indexOf(u':');
    if (colon < 0) continue;
    // "!important" goes before the trimming, which then also removes the space in front of it:
    // "red !important" becomes "red".
    declarations_.push_back({HTML::trimSpaces(piece.left(colon)).toString(),
                             HTML::trimSpaces(piece.mid(colon + 1).remove("!important")).toString()});
  }
}

void InlineCss::applyTo(HTMLStyle& style) const {
  for (const auto& [property, value] : declarations_) {
    if (property == "color") {
      if (const auto color = HTML::color(value)) style.color = color;
    } else if (property == "font-weight") {
      // Any other value, such as "normal" or "400", switches bold off, since a word converts to 0.
      style.bold = value == "bold" || value == "bolder" || value.toLongLong() >= 600;
    } else if (property == "font-style") {
      style.italic = value == "italic" || value == "oblique";
    } else if (property == "text-decoration" || property == "text-decoration-line") {
      applyDecoration(value, style);
    } else if (property == "text-align") {
      applyAlignment(value, style);
    } else if (property == "font-size") {
      applyFontSize(value, style);
    } else if (property == "line-height") {
      applyLineHeight(value, style);
    }
  }
}

// `style.size` is what "em" and "%" refer to. Padding and margin stay optional until the test
// below, so an explicit "padding:0" still makes a box.
std::optional<HTMLNode> InlineCss::makeBox(const HTMLStyle& style) const {
  const auto padding = insets("padding", {"padding-left"}, style.size);
  const auto margin = insets("margin", {"margin-top", "margin-bottom", "margin-left"}, style.size);
  HTMLNode box{.background = background(),
               .radius = radius(style.size),
               .padding = padding.value_or(QMarginsF()),
               .margin = margin.value_or(QMarginsF())};
  for (const auto& [property, value] : declarations_) {
    if (property == "border") readBorder(value, style.size, box);
  }
  if (!box.background && !box.border && !padding && !margin) return std::nullopt;
  // Comes after the test, so a border colour without a width still yields a box, though one with
  // no border.
  if (box.borderWidth == 0) box.border.reset();
  return box;
}

std::optional<HTMLChip> InlineCss::makeChip(const HTMLStyle& style) const {
  const std::optional<QColor> fill = background();
  if (!fill || fill->alpha() == 0) return std::nullopt;
  return HTMLChip{.size = style.size,
                  .bold = style.bold,
                  .color = style.color.value_or(Qt::white),
                  .background = *fill,
                  .radius = radius(style.size),
                  .padding = insets("padding", {}, style.size).value_or(QMarginsF(6, 2, 6, 2)),
                  .href = style.href};
}

bool InlineCss::hidesBullets() const {
  // One "none" anywhere is enough; a later declaration does not bring the bullets back.
  return std::ranges::any_of(declarations_, [](const Declaration& it) {
    return (it.property == "list-style" || it.property == "list-style-type") && it.value.startsWith("none");
  });
}

void InlineCss::applyFontSize(QStringView value, HTMLStyle& style) const {
  const double size = length(value, style.size);
  // With a base of 13 the limits are 11 and 39: "100px" comes to 92.9 and is cut to 39. The
  // minimum is applied last and so wins for a tiny base, where std::clamp would have its bounds
  // reversed.
  if (size > 0) style.size = std::max(std::min(size, kLargestHTMLScale * baseSize_), 11.0);
}

void InlineCss::applyLineHeight(QStringView value, HTMLStyle& style) const {
  std::optional<double> factor = readNumber(value);
  // A bare number is already a factor. Other lengths are divided by the current text size, so
  // "150%" gives 1.5; a word such as "normal" measures 0 and changes nothing.
  if (const double height = length(value, style.size); !factor && height > 0) factor = height / style.size;
  if (factor) style.lineHeight = std::clamp(*factor, 1.0, 3.0);
}

void InlineCss::readBorder(const QString& value, double reference, HTMLNode& box) const {
  // The words may come in any order: one with a positive length sets the width, at most 4, and one
  // that is a colour sets the colour. Others, such as "solid", are passed over.
  for (const QString& word : words(value)) {
    if (const double width = length(word, reference); width > 0) {
      box.borderWidth = std::min(width, 4.0);
    } else if (const auto color = HTML::color(word)) {
      box.border = color;
    }
  }
  if (value == "none" || value == "0") {
    box.border.reset();
    box.borderWidth = 0;
  }
}

std::optional<QColor> InlineCss::background() const {
  std::optional<QColor> fill;
  for (const auto& [property, value] : declarations_) {
    if (property != "background" && property != "background-color") continue;
    // A value whose first word is no colour leaves the earlier fill in place, so a plain colour
    // can serve as the fallback for it.
    if (const auto color = HTML::color(words(value).value(0))) fill = color;
  }
  return fill;
}

double InlineCss::radius(double reference) const {
  double radius = 0;
  for (const auto& [property, value] : declarations_) {
    if (property == "border-radius") radius = std::clamp(length(words(value).value(0), reference), 0.0, 24.0);
  }
  return radius;
}

std::optional<QMarginsF> InlineCss::insets(const QString& shorthand, const QStringList& sides,
                                           double reference) const {
  std::optional<QMarginsF> insets;
  for (const auto& [property, value] : declarations_) {
    // The shorthand replaces all sides, including those set before it, while a single side changes
    // just itself. "margin:8px; margin-top:0" keeps 8px on the other three. Without any match the
    // result is nullopt, which callers tell apart from zero insets.
    if (property == shorthand) insets = box4(value, reference);
    if (!sides.contains(property)) continue;
    if (!insets) insets.emplace();
    if (property.endsWith("-top")) insets->setTop(side(value, reference));
    if (property.endsWith("-bottom")) insets->setBottom(side(value, reference));
    if (property.endsWith("-left")) insets->setLeft(side(value, reference));
  }
  return insets;
}

// CSS lists top, right, bottom, left, but QMarginsF takes left, top, right, bottom. A missing left
// copies the right, a missing bottom the top and a missing right the top, so "4px 8px" means 4
// above and below and 8 at the sides.
QMarginsF InlineCss::box4(const QString& value, double reference) const {
  const QStringList given = words(value);
  const QString top = given.value(0);
  const QString right = given.value(1, top);
  return {side(given.value(3, right), reference), side(top, reference), side(right, reference),
          side(given.value(2, top), reference)};
}

double InlineCss::side(QStringView value, double reference) const {
  return std::clamp(length(value, reference), 0.0, 40.0);
}

double InlineCss::length(QStringView value, double reference) const {
  // Page pixels are scaled to the document's base size: with a base of 13, "28px" becomes 26. A
  // number without a unit matches nothing below and gives 0. Negative lengths come out negative,
  // and callers clamp or ignore them.
  const double pixel = baseSize_ / kPagePixels;
  const std::pair<QStringView, double> units[] = {{u"rem", baseSize_},
                                                  {u"em", reference},
                                                  {u"px", pixel},
                                                  {u"pt", pixel * 96 / 72},
                                                  {u"%", reference / 100}};
  for (const auto& [unit, points] : units) {
    const auto number = value.endsWith(unit) ? readNumber(value.chopped(unit.size())) : std::nullopt;
    if (number) return std::isfinite(*number * points) ? *number * points : 0;
  }
  if (value == u"small" || value == u"smaller") return reference * 0.85;
  if (value == u"large" || value == u"larger") return reference * 1.2;
  if (value == u"x-large") return reference * 1.5;
  return value == u"xx-large" ? reference * 2 : 0;
}

}  // namespace fenwa::desktop
