#pragma once

#include <list>
#include <optional>
#include <variant>
#include <vector>

#include <QColor>
#include <QMarginsF>
#include <QString>

namespace fenwa::desktop {

// Drawn in a colour of its own.
inline constexpr QChar kHeavyCheckMark = u'✔';

// What an element hands down to the text in it. Lengths are in points.
struct HTMLStyle {
  double size = 12;
  double lineHeight = 0;  // A multiple of the size; 0 for none.
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool mono = false;
  bool muted = false;
  bool noUnderline = false;  // Even for a link.
  std::optional<QColor> color = {};
  std::optional<QColor> boxText = {};  // Imposed by the background of the nearest box.
  QString href = {};
  Qt::AlignmentFlag align = Qt::AlignLeft;
};

struct HTMLTextRun {
  QString text;
  HTMLStyle style;
};

// An inline element with a background of its own.
struct HTMLChip {
  QString text;
  double size = 12;
  bool bold = false;
  QColor color;
  QColor background;
  double radius = 0;
  QMarginsF padding;
  QString href;
};

struct HTMLLineBreak {};

using HTMLRun = std::variant<HTMLTextRun, HTMLChip, HTMLLineBreak>;

// One block of a document.
struct HTMLNode {
  enum class Kind { paragraph, box, rule };

  Kind kind = Kind::box;
  double marginBottom = 0;

  // A paragraph.
  std::vector<HTMLRun> runs = {};
  Qt::AlignmentFlag align = Qt::AlignLeft;
  double indent = 0;
  double lineHeight = 0;  // In points; 0 for the font's own.
  double size = 12;
  std::optional<QColor> boxText = {};

  // A box. A list, because the renderer keeps pointers to the boxes that are open.
  std::list<HTMLNode> children = {};
  std::optional<QColor> background = {};
  std::optional<QColor> border = {};
  double borderWidth = 0;
  double radius = 0;
  QMarginsF padding = {};
  QMarginsF margin = {};
};

}  // namespace fenwa::desktop
