#pragma once

#include <QScrollArea>

#include "desktop/design/view.h"

namespace fenwa::desktop {

// Scrolls its content vertically, on no background of its own, and keeps the focused control in sight.
class ScrollArea : public QScrollArea {
 public:
  // With a `maxHeight` it is as tall as its content up to that; without, it takes the height that is left.
  explicit ScrollArea(View content, int maxHeight = 0);

  // Goes to the end and stays there as the content grows, until the user scrolls away.
  void scrollToEnd();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return maxHeight_ > 0; }
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;

 private:
  int maxHeight_;
  bool atEnd_ = false;
};

View scrolling(View content);
View scrollingUpTo(int maxHeight, View content);

// Takes the frame and the background off one of Qt's own scrolling widgets.
void makeBare(QAbstractScrollArea* area);

}  // namespace fenwa::desktop
