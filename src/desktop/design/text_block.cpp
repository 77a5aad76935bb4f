/*
 * Lays out text with QTextLayout and answers questions about its size, its lines and its positions
 * from the same layout that it paints. setText and setFont drop what was computed, and layoutFor
 * rebuilds it on demand, holding one layout for the last width and appearance asked for. A text
 * that exceeds its lines is first tried in smaller fonts and then cut by a binary search over
 * complete layouts. paintLine and textWidth bypass all this and measure one font directly.
 */
#include "desktop/design/text_block.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace fenwa::desktop {
namespace {

// Also a signal to breakLines, which then aligns to the left whatever the options say.
constexpr int kUnlimitedWidth = 1 << 20;
constexpr QChar kEllipsis = u'…';

// Puts capitals and Han characters in the optical middle of their line.
int baselineIn(double size, int lineHeight) { return qRound(lineHeight / 2.0 + size * 0.36); }

// Turns "11:47" into "00:00", so that a number can change its digits without changing the width
// reserved for it.
QString withEvenDigits(QString text) {
  std::ranges::replace_if(text, [](QChar c) { return c >= u'0' && c <= u'9'; }, QChar(u'0'));
  return text;
}

// Qt measures the whole rest of a word for every line that the word spans.
QTextOption::WrapMode wrapModeFor(const QString& text) {
  constexpr int kLongestWord = 1000;
  int word = 0;
  for (const QChar c : text) {
    // Lines can break at a space and beside a Han character, so both restart the count. A run of
    // 1001 other characters switches the whole text to breaking anywhere.
    word = c.isSpace() || c.script() == QChar::Script_Han ? 0 : word + 1;
    if (word > kLongestWord) return QTextOption::WrapAnywhere;
  }
  return QTextOption::WrapAtWordBoundaryOrAnywhere;
}

QTextCharFormat formatOf(const TextSpan& span, double scale) {
  Font font = span.font;
  font.size *= scale;
  QFont resolved = font.resolved();
  resolved.setItalic(span.italic);
  resolved.setStrikeOut(span.struck);
  QTextCharFormat format;
  format.setFont(resolved);
  if (span.color) format.setForeground(span.color->resolved());
  if (span.background != Theme::clear) format.setBackground(span.background.resolved());
  return format;
}

}  // namespace

// One finished arrangement of the text. The width and the appearance tell layoutFor whether it can
// be used again.
struct TextBlock::Layout {
  QTextLayout text;
  int width = 0;
  double widest = 0;
  int height = 0;
  int baseline = 0;
  std::optional<int> cutAt;  // Where the last line starts, when the text goes on beyond it.
  // The colours of the spans are resolved while the layout is made, so it does not suit the other
  // appearance.
  bool dark = Theme::isDark();
};

TextBlock::TextBlock(const TextOptions& options) : options_(options) {}

// Defined here because destroying the unique_ptr needs the complete Layout, which the header only
// declares.
TextBlock::~TextBlock() = default;

void TextBlock::setText(const StyledText& text) {
  text_ = text;
  shown_ = text.text;
  // No line holds this many characters, so the middle of a longer text could never be seen.
  if (const qsizetype most = 1000 * options_.lines; most > 0 && shown_.size() > 2 * most) {
    // With one line, a text of 5000 characters keeps its first and last 1000. Both ends stay,
    // since the ellipsis may go in the middle.
    shown_.remove(most, shown_.size() - 2 * most);
  }
  // One character replaces one, so positions do not shift. QTextLayout breaks at a line separator
  // but not at a plain newline.
  shown_.replace(u'\r', u' ').replace(u'\n', options_.lines == 1 ? QChar(u' ') : QChar::LineSeparator);
  invalidate();
}

void TextBlock::setFont(const Font& font) {
  font_ = font;
  invalidate();
}

int TextBlock::naturalWidth() const {
  if (!naturalWidth_) {
    // At this width lines end only at explicit breaks, so the widest one is the answer. Rounding
    // up keeps a fraction of a pixel from causing a wrap.
    naturalWidth_ = static_cast<int>(std::ceil(breakLines(shown_, kUnlimitedWidth, 1)->widest));
    if (font_.isTabular) naturalWidth_ = std::max(*naturalWidth_, textWidth(shown_, font_));
  }
  return *naturalWidth_;
}

int TextBlock::height(int width) const {
  // A single unstyled line is as high as its font says, even when it is shrunk or cut, so no
  // layout is needed.
  if (options_.lines == 1 && text_.spans.empty()) return font_.lineHeight();
  return layoutFor(width).height;
}

int TextBlock::baseline() const {
  return text_.spans.empty() ? baselineIn(font_.size, font_.lineHeight())
                             : layoutFor(naturalWidth()).baseline;
}

QStringList TextBlock::lines(int width) const {
  const QTextLayout& layout = layoutFor(width).text;
  QStringList lines;
  for (int i = 0; i < layout.lineCount(); ++i) {
    lines += layout.text().mid(layout.lineAt(i).textStart(), layout.lineAt(i).textLength()).trimmed();
  }
  return lines;
}

int TextBlock::positionAt(int width, const QPoint& point, bool exact) const {
  const QTextLayout& layout = layoutFor(width).text;
  int index = 0;
  while (index + 1 < layout.lineCount() && point.y() > layout.lineAt(index).rect().bottom()) ++index;
  // A point below the text falls to the last line and one above it to the first.
  const QTextLine line = layout.lineAt(index);
  if (exact)
    return line.naturalTextRect().contains(point) ? line.xToCursor(point.x(), QTextLine::CursorOnCharacter)
                                                  : -1;
  // What is cut off cannot be pointed at, so reaching the end of what is shown takes all of it.
  const int position = line.xToCursor(point.x());
  // If 300 characters are shown as 40, position 40 becomes 300, and a selection dragged to the end
  // includes the hidden part.
  return position == layout.text().size() ? static_cast<int>(text_.text.size()) : position;
}

void TextBlock::paint(QPainter& painter, const QRect& rect, const Color& color, int selectionStart,
                      int selectionEnd) const {
  QList<QTextLayout::FormatRange> selections;
  // The end is exclusive, and an empty or reversed range draws no selection.
  if (selectionEnd > selectionStart) {
    selections.append({selectionStart, selectionEnd - selectionStart, {}});
    selections.back().format.setBackground(Theme::selection.resolved());
  }
  painter.setPen(color.resolved());
  // The clip lets Qt skip lines outside it, and an empty rectangle means no limit. The pen above
  // colours whatever has no colour of its own from a span.
  layoutFor(rect.width())
      .text.draw(&painter, rect.topLeft(), selections,
                 painter.hasClipping() ? painter.clipBoundingRect() : QRectF());
}

const TextBlock::Layout& TextBlock::layoutFor(int width) const {
  if (layout_ && layout_->width == width && layout_->dark == Theme::isDark()) return *layout_;
  double scale = 1;
  layout_ = breakLines(shown_, width, scale);
  // Each step takes one unit off the font size: size 16 with a minScale of 0.75 tries 15, 14, 13
  // and 12. With a minScale of 1 the first step already ends the loop.
  while (layout_->cutAt && (scale -= 1 / font_.size) >= options_.minScale) {
    layout_ = breakLines(shown_, width, scale);
  }
  // The loop lowers the scale before testing it, so it stops one step too low. Adding the step
  // back returns to the last scale allowed, and the minimum guards against rounding above 1.
  if (layout_->cutAt) layout_ = shortened(*layout_->cutAt, width, std::min(scale + 1 / font_.size, 1.0));
  return *layout_;
}

// Searches for the most characters of the last line that fit with an ellipsis. Measuring the real layout, not
// one font, keeps this right for styled text.
std::unique_ptr<TextBlock::Layout> TextBlock::shortened(int lineStart, int width, double scale) const {
  const QString& text = shown_;
  // Lays out the text with `count` characters kept from the last line on. Eliding in the middle
  // takes half of them from the end of the text: of 9, the head gets 5 and the tail 4. Spaces
  // before the ellipsis and halves of surrogate pairs are dropped.
  const auto keeping = [&](int count) {
    const int tail = options_.elide == Qt::ElideMiddle ? count / 2 : 0;
    QString head = text.left(lineStart + count - tail);
    while (!head.isEmpty() && (head.back().isHighSurrogate() || head.back().isSpace())) head.chop(1);
    QString end = text.right(tail);
    if (!end.isEmpty() && end.front().isLowSurrogate()) end.remove(0, 1);
    return breakLines(head + kEllipsis + end, width, scale);
  };
  int fits = 0;
  // At least one character has to go, and a line is not expected to hold more characters than it
  // has pixels. A width of 400 thus needs at most 9 tries.
  for (int most = std::min(static_cast<int>(text.size()) - lineStart - 1, width); fits < most;) {
    // Rounded up so that the search ends: with 3 fitting and at most 4, rounding down would try 3
    // forever.
    const int middle = (fits + most + 1) / 2;
    if (keeping(middle)->cutAt) {
      most = middle - 1;
    } else {
      fits = middle;
    }
  }
  return keeping(fits);
}

// Places lines from the top until the text or the number of lines runs out. The scale shrinks the
// glyphs but not the line heights, so shrinking a text does not change the height of a line.
std::unique_ptr<TextBlock::Layout> TextBlock::breakLines(const QString& text, int width, double scale) const {
  auto layout = std::make_unique<Layout>();
  layout->width = width;
  Font font = font_;
  font.size *= scale;
  QTextOption option(width == kUnlimitedWidth ? Qt::AlignLeft : options_.align);
  option.setWrapMode(wrapModeFor(text));
  option.setUseDesignMetrics(true);
  QList<QTextLayout::FormatRange> formats;
  for (const TextSpan& span : text_.spans) formats.append({span.start, span.length, formatOf(span, scale)});
  layout->text.setText(text);
  layout->text.setFont(font.resolved());
  layout->text.setTextOption(option);
  layout->text.setFormats(formats);
  // Keeps the shaped text after endLayout, which makes repeated painting cheaper.
  layout->text.setCacheEnabled(true);

  double y = 0;
  // Moves forward only, which relies on the spans being in order. A span that runs over several
  // lines stays current until a line starts beyond its end.
  auto span = text_.spans.begin();
  layout->text.beginLayout();
  for (QTextLine line = layout->text.createLine(); line.isValid(); line = layout->text.createLine()) {
    line.setLineWidth(width);
    const int end = line.textStart() + line.textLength();
    Font tallest = font_;
    while (span != text_.spans.end() && span->start + span->length <= line.textStart()) ++span;
    for (auto it = span; it != text_.spans.end() && it->start < end; ++it) {
      tallest.size = std::max(tallest.size, it->font.size);
    }
    // The baseline lands on a whole pixel, and the ascent is then subtracted to find the top. A
    // line height of 20 and a size of 14 give 10 + 5.04, so 15.
    const int baseline = qRound(y) + baselineIn(tallest.size, tallest.lineHeight());
    line.setPosition({0, baseline - line.ascent()});
    if (line.lineNumber() == 0) layout->baseline = baseline;
    layout->widest = std::max(layout->widest, line.naturalTextWidth());
    // Taken before the spacing is added, so none follows the last line: two lines of 20 with a
    // spacing of 4 make 44.
    layout->height = qRound(y) + tallest.lineHeight();
    y += tallest.lineHeight() + options_.lineSpacing;
    // A limit of 0 matches no line, so the text then runs to its end.
    if (line.lineNumber() + 1 == options_.lines) {
      if (end < text.size()) layout->cutAt = line.textStart();
      break;
    }
  }
  layout->text.endLayout();
  return layout;
}

void TextBlock::invalidate() {
  naturalWidth_.reset();
  layout_.reset();
}

void paintLine(QPainter& painter, const QRectF& rect, const QString& text, const Font& font,
               const Color& color, Qt::AlignmentFlag align, Qt::TextElideMode elide) {
  if (text.isEmpty()) return;
  const QFont resolved = font.resolved();
  const QFontMetricsF metrics(resolved);
  QString shown = text;
  double width = metrics.horizontalAdvance(shown);
  if (width > rect.width()) {
    shown = metrics.elidedText(text, elide, rect.width());
    width = metrics.horizontalAdvance(shown);
  }
  double x = rect.left();
  // What is left over goes before the text, whole when aligned to the right and halved when
  // centred.
  if (align != Qt::AlignLeft) x += (rect.width() - width) / (align == Qt::AlignRight ? 1 : 2);
  const int top = qRound(rect.top() + (rect.height() - font.lineHeight()) / 2);
  painter.setFont(resolved);
  painter.setPen(color.resolved());
  painter.drawText(QPointF(std::round(x), top + baselineIn(font.size, font.lineHeight())), shown);
}

int textWidth(const QString& text, const Font& font) {
  const QFontMetricsF metrics(font.resolved());
  double width = metrics.horizontalAdvance(text);
  if (font.isTabular) width = std::max(width, metrics.horizontalAdvance(withEvenDigits(text)));
  return static_cast<int>(std::ceil(width));
}

}  // namespace fenwa::desktop
