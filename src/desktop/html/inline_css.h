#pragma once

#include "desktop/html/html_node.h"

namespace fenwa::desktop {

// No text is larger than this multiple of the document's base size.
inline constexpr double kLargestHTMLScale = 3;

// The declarations of one "style" attribute. Every length that comes out of it is finite and bounded.
class InlineCss {
 public:
  InlineCss(QStringView attribute, double baseSize);

  void applyTo(HTMLStyle& style) const;
  // For a block element: its box, if it has a background, a border colour, a padding or a margin.
  std::optional<HTMLNode> makeBox(const HTMLStyle& style) const;
  // For any other element: its chip, if it has a background that can be seen.
  std::optional<HTMLChip> makeChip(const HTMLStyle& style) const;
  bool hidesBullets() const;

 private:
  struct Declaration {
    QString property;
    QString value;
  };

  void applyFontSize(QStringView value, HTMLStyle& style) const;
  void applyLineHeight(QStringView value, HTMLStyle& style) const;
  void readBorder(const QString& value, double reference, HTMLNode& box) const;
  std::optional<QColor> background() const;
  double radius(double reference) const;
  std::optional<QMarginsF> insets(const QString& shorthand, const QStringList& sides, double reference) const;
  QMarginsF box4(const QString& value, double reference) const;
  double side(QStringView value, double reference) const;
  double length(QStringView value, double reference) const;

  double baseSize_;
  std::vector<Declaration> declarations_;
};

}  // namespace fenwa::desktop
