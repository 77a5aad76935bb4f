/*
 * Draws text through a TextBlock, while the QLabel base keeps a plain copy that selecting and
 * copying read. The selection lies between anchor_ and cursor_, which are positions in that copy;
 * the mouse and keyboard handlers move them through select, and paintEvent passes them to the
 * block in ascending order. Links are found by the same hit test as the selection. The functions
 * at the end tie a label's text and look to bindings.
 */
#include "desktop/design/label.h"

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

namespace fenwa::desktop {

Label::Label(const TextOptions& options) : block_(options) {
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::NoTextInteraction);
  if (options.selectable) {
    // Focus is what brings the copy and select-all keys here. Taking it by click alone keeps the
    // label out of the Tab order.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
  }
}

void Label::setContent(const StyledText& text) {
  block_.setText(text);
  // The old positions may lie past the end of the new text.
  anchor_ = cursor_ = 0;
  setText(text.text);
  // Moves without a button held matter only for changing the cursor over a link.
  setMouseTracking(
      std::ranges::any_of(text.spans, [](const TextSpan& span) { return !span.link.isEmpty(); }));
  updateGeometry();
  update();
}

void Label::setLook(const Font& font, const Color& color) {
  block_.setFont(font);
  color_ = color;
  updateGeometry();
  update();
}

QString Label::selection() const {
  // Dragging backwards puts the cursor before the anchor: anchor 7 and cursor 3 give the four
  // characters from 3.
  return text().mid(std::min(anchor_, cursor_), std::abs(cursor_ - anchor_));
}

QSize Label::sizeHint() const { return {block_.naturalWidth(), block_.height(block_.naturalWidth())}; }

QSize Label::minimumSizeHint() const {
  constexpr int kRoomForEllipsis = 24;
  // The width may shrink to 24, or less for a shorter text, so that a long text never holds its
  // container open.
  return {std::min(block_.naturalWidth(), kRoomForEllipsis), sizeHint().height()};
}

bool Label::hasHeightForWidth() const { return block_.options().lines != 1; }

int Label::heightForWidth(int width) const { return block_.height(width); }

void Label::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setClipRect(event->rect());
  block_.paint(painter, textRect(), color_, std::min(anchor_, cursor_), std::max(anchor_, cursor_));
}

void Label::mousePressEvent(QMouseEvent* event) {
  const bool wanted = block_.options().selectable || !linkAt(event->pos()).isEmpty();
  // An ignored press goes on to the parent, which lets a button made of labels be clicked. A press
  // on a link has to be kept, or the release would not come here.
  if (event->button() != Qt::LeftButton || !wanted) return event->ignore();
  const int position = block_.positionAt(width(), event->pos() - textRect().topLeft());
  select(position, position);
}

void Label::mouseMoveEvent(QMouseEvent* event) {
  const bool selectable = block_.options().selectable;
  if (selectable && event->buttons().testFlag(Qt::LeftButton)) {
    return select(anchor_, block_.positionAt(width(), event->pos() - textRect().topLeft()));
  }
  if (!linkAt(event->pos()).isEmpty()) {
    setCursor(Qt::PointingHandCursor);
  } else if (!selectable) {
    unsetCursor();
  } else {
    setCursor(Qt::IBeamCursor);
  }
  event->ignore();
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
  const QString link = linkAt(event->pos());
  // A drag that ends on a link has selected something and does not open it. A link that is not
  // empty also proves that there is a handler, as linkAt finds none without one.
  if (event->button() != Qt::LeftButton || link.isEmpty() || anchor_ != cursor_) return event->ignore();
  linkHandler_(link);
}

void Label::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!block_.options().selectable) return event->ignore();
  select(0, static_cast<int>(text().size()));
}

void Label::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy) && anchor_ != cursor_) {
    QGuiApplication::clipboard()->setText(selection());
  } else if (event->matches(QKeySequence::SelectAll)) {
    select(0, static_cast<int>(text().size()));
  } else {
    event->ignore();
  }
}

void Label::focusOutEvent(QFocusEvent* event) {
  // The context menu takes the focus as a popup, and the selection must survive that.
  if (event->reason() != Qt::PopupFocusReason) select(0, 0);
}

void Label::contextMenuEvent(QContextMenuEvent* event) {
  if (!block_.options().selectable) return event->ignore();
  // Taken before the menu opens, because popUpMenu returns at once and the text may change
  // meanwhile. With nothing selected the whole text is copied.
  const QString copied = anchor_ == cursor_ ? text() : selection();
  popUpMenu(this, {{"复制"_t, [copied] { QGuiApplication::clipboard()->setText(copied); }}},
            event->globalPos());
}

QRect Label::textRect() const {
  const int textHeight = block_.height(width());
  // The text is centred: a height of 40 and a text of 18 put its top at 11. Text too tall starts
  // at 0. Every hit test subtracts this corner.
  return {0, std::max((height() - textHeight) / 2, 0), width(), textHeight};
}

QString Label::linkAt(const QPoint& point) const {
  if (!linkHandler_) return {};
  const int position = block_.positionAt(width(), point - textRect().topLeft(), true);
  for (const TextSpan& span : block_.text().spans) {
    // The end is exclusive: a span at 3 of length 4 covers 3 to 6.
    if (position >= span.start && position < span.start + span.length) return span.link;
  }
  return {};
}

void Label::select(int anchor, int cursor) {
  anchor_ = anchor;
  cursor_ = cursor;
  update();
}

View label(Text text, Value<Font> font, Value<Color> color, const TextOptions& options) {
  auto* label = new Label(options);
  // The resolved font is part of the value because it changes with the language.
  using Look = std::tuple<Font, Color, QFont>;
  follow(label, Value<Look>([font, color] { return Look(font(), color(), font().resolved()); }),
         [label](const Look& look) { label->setLook(std::get<Font>(look), std::get<Color>(look)); });
  follow(label, std::move(text), [label](const QString& now) { label->setContent({now}); });
  return label;
}

View paragraph(Text text, Value<Font> font, Value<Color> color, TextOptions options) {
  // Only the limit of one line is lifted; other limits stand.
  if (options.lines == 1) options.lines = 0;
  return label(std::move(text), std::move(font), std::move(color), options);
}

View errorText(Text text) {
  return paragraph(text, Font::regular(12), Theme::danger).named("error").padding(0).visible([text] {
    return !text.isEmpty();
  });
}

}  // namespace fenwa::desktop
