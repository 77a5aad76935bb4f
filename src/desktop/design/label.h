#pragma once

#include <QLabel>

#include "desktop/design/text_block.h"
#include "desktop/design/view.h"

namespace fenwa::desktop {

// Text that is never taken for markup. It is cut with an ellipsis rather than forcing its container wider.
class Label : public QLabel {
 public:
  explicit Label(const TextOptions& options = {});

  void setContent(const StyledText& text);
  void setLook(const Font& font, const Color& color);
  void setLinkHandler(std::function<void(const QString&)> handler) { linkHandler_ = std::move(handler); }

  const Color& color() const { return color_; }
  int baseline() const { return block_.baseline(); }
  // The lines as they are drawn at the present width.
  QStringList shownLines() const { return block_.lines(width()); }
  QString selection() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QRect textRect() const;
  QString linkAt(const QPoint& point) const;
  void select(int anchor, int cursor);

  TextBlock block_;
  Color color_ = Theme::text;
  int anchor_ = 0;
  int cursor_ = 0;
  std::function<void(const QString&)> linkHandler_;
};

// One line unless the options say otherwise.
View label(Text text, Value<Font> font = Font{}, Value<Color> color = Theme::text,
           const TextOptions& options = {});

// As many lines as the text needs.
View paragraph(Text text, Value<Font> font = Font{}, Value<Color> color = Theme::text,
               TextOptions options = {});

// A message in the danger colour that takes no room while it is empty, nor does padding added to it.
View errorText(Text text);

}  // namespace fenwa::desktop
