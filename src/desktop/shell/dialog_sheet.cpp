/*
 * Covers the window with a dim layer and shows one dialog on it as a scrolling card. The
 * constructor builds the content through makeDialog and hands it to a scroll area; place() then
 * sizes both whenever the sheet is resized or the content's layout changes. The sheet itself
 * paints the card and its shadow behind that scroll area. Focus is noted at construction, held
 * inside while the sheet is visible, and given back when it hides.
 */
#include "desktop/shell/dialog_sheet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>

#include "desktop/design/design.h"
#include "desktop/shell/page_table.h"

namespace fenwa::desktop {
namespace {

constexpr int kMargin = 20;
constexpr int kShadowReach = 18;
constexpr int kShadowDrop = 6;

// Stacks 18 nearly clear layers, each one pixel smaller than the last. A point beside the card
// lies under many of them and a point far out under one, which makes the fade. The drop of 6 lets
// the shadow reach 12 pixels above the card and 24 below.
void paintShadow(QPainter& painter, const QRect& card) {
  const Color layer(QColor(0, 0, 0, 2));
  for (int reach = kShadowReach; reach > 0; --reach) {
    const QRect area = card.adjusted(-reach, -reach, reach, reach).translated(0, kShadowDrop);
    Surface{Theme::cardRadius + reach, layer}.paint(painter, area);
  }
}

}  // namespace

DialogSheet::DialogSheet(AppModel& model, const Dialog& dialog)
    : model_(model),
      id_(dialog.id),
      width_(dialog.width),
      locked_(dialog.locked),
      focusBefore_(QApplication::focusWidget()),
      frame_(new QScrollArea(this)),
      content_(column(0, {View(makeDialog(model, dialog.content)).growDown()}).widget()) {
  setObjectName("dialog");
  setFocusPolicy(Qt::ClickFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  makeBare(frame_);
  frame_->setFocusPolicy(Qt::NoFocus);
  frame_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frame_->setWidget(content_);
  // Must follow setWidget, which turns the background filling on and would hide the painted card.
  content_->setAutoFillBackground(false);
  content_->installEventFilter(this);
  // Queued, so that focus is corrected after the change that caused the signal has finished, not
  // from inside it.
  connect(qApp, &QApplication::focusChanged, this, &DialogSheet::keepFocus, Qt::QueuedConnection);
}

bool DialogSheet::event(QEvent* event) {
  if (event->type() == QEvent::Resize) place();
  if (event->type() == QEvent::Show) keepFocus();
  // A spontaneous hide comes from the window system while the dialog is still open, so focus
  // stays. The QPointer is null if the earlier widget has been deleted.
  if (event->type() == QEvent::Hide && !event->spontaneous() && focusBefore_) focusBefore_->setFocus();
  return QWidget::event(event);
}

bool DialogSheet::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) place();
  return false;
}

void DialogSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Theme::scrim.resolved());
  paintShadow(painter, frame_->geometry());
  kCardSurface.paint(painter, frame_->geometry());
}

void DialogSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && !locked_) closeDialog();
}

// The window's chain of focus, without the widgets behind the sheet.
bool DialogSheet::focusNextPrevChild(bool next) {
  // The chain is a ring, so the walk ends where it began. Returning true even without a match
  // stops Qt from moving focus itself.
  QWidget* const start = window()->focusWidget() ? window()->focusWidget() : this;
  QWidget* candidate = start;
  while ((candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain()) != start) {
    if (isAncestorOf(candidate) && (candidate->focusPolicy() & Qt::TabFocus) && !candidate->focusProxy() &&
        candidate->isVisible() && candidate->isEnabled()) {
      candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  if (!start->isEnabled() || !start->isVisible()) setFocus();
  return true;
}

void DialogSheet::place() {
  const QLayout& layout = *content_->layout();
  const int width = std::min(width_, this->width() - 2 * kMargin);
  const int height = std::min(layout.heightForWidth(width), this->height() - 2 * kMargin);
  // In a sheet of 760 by 560, a dialog 420 wide that wants 700 and needs at least 600 gets a frame
  // 520 high at (170, 20) and content 600 high, so 80 pixels scroll.
  content_->resize(width, std::max(height, layout.minimumHeightForWidth(width)));
  frame_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
  update();
}

void DialogSheet::keepFocus() {
  if (isVisible() && !isAncestorOf(window()->focusWidget())) setFocus();
}

}  // namespace fenwa::desktop
