#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QRect>
#include <QStringList>

#include "desktop/design/font.h"
#include "desktop/design/theme.h"

class QPainter;

namespace fenwa::desktop {

struct TextOptions {
  int lines = 1;  // 0 for no limit.
  Qt::TextElideMode elide = Qt::ElideRight;
  Qt::AlignmentFlag align = Qt::AlignLeft;
  double lineSpacing = 0;
  bool selectable = false;
  double minScale = 1;  // The font shrinks down to this share of its size before the text is cut.
};

// A stretch of a text that is drawn differently from the rest.
struct TextSpan {
  int start = 0;
  int length = 0;
  Font font = {};
  std::optional<Color> color = {};
  Color background = Theme::clear;
  bool italic = false;
  bool struck = false;
  QString link = {};

  bool operator==(const TextSpan&) const = default;
};

struct StyledText {
  QString text;
  std::vector<TextSpan> spans = {};  // In order, and not overlapping.

  bool operator==(const StyledText&) const = default;
};

// Breaks a text into lines of even height, cuts it where the options say, and draws it.
class TextBlock {
 public:
  explicit TextBlock(const TextOptions& options);
  ~TextBlock();

  void setText(const StyledText& text);
  void setFont(const Font& font);

  const StyledText& text() const { return text_; }
  const TextOptions& options() const { return options_; }

  int naturalWidth() const;
  int height(int width) const;
  int baseline() const;
  QStringList lines(int width) const;
  // The position in the text nearest to a point; with `exact`, the character under it, or -1.
  int positionAt(int width, const QPoint& point, bool exact = false) const;

  void paint(QPainter& painter, const QRect& rect, const Color& color, int selectionStart = 0,
             int selectionEnd = 0) const;

 private:
  struct Layout;

  const Layout& layoutFor(int width) const;
  std::unique_ptr<Layout> shortened(int lineStart, int width, double scale) const;
  std::unique_ptr<Layout> breakLines(const QString& text, int width, double scale) const;
  void invalidate();

  TextOptions options_;
  StyledText text_;
  QString shown_;  // What is laid out of it.
  Font font_;
  mutable std::optional<int> naturalWidth_;
  mutable std::unique_ptr<Layout> layout_;
};

// For widgets and delegates that paint themselves: one line, centred vertically in `rect` and cut to fit it.
void paintLine(QPainter& painter, const QRectF& rect, const QString& text, const Font& font,
               const Color& color, Qt::AlignmentFlag align = Qt::AlignLeft,
               Qt::TextElideMode elide = Qt::ElideRight);
int textWidth(const QString& text, const Font& font);

}  // namespace fenwa::desktop
