#include "desktop/design/keyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

#include "desktop/design/host.h"

namespace fenwa::desktop {
namespace {

constexpr char kDefaultProperty[] = "defaultButton";

bool steering = false;

void setSteering(bool on) {
  if (std::exchange(steering, on) == on) return;
  if (QWidget* focus = QApplication::focusWidget()) focus->update();
}

// Views become children in the order in which they are written, so the tree is in reading order.
void chainInTreeOrder(QWidget* widget, QWidget*& previous) {
  if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy()) {
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
  for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isWindow() && !child->isHidden()) chainInTreeOrder(child, previous);
  }
}

bool pressDefaultButton(QWidget* scope) {
  for (auto* button : scope->findChildren<QAbstractButton*>()) {
    if (!button->property(kDefaultProperty).toBool() || !button->isVisible()) continue;
    if (enclosing<DialogHost>(button) != enclosing<DialogHost>(scope)) continue;
    button->click();
    return true;
  }
  return false;
}

}  // namespace

Keyboard::Keyboard(QObject* application) : QObject(application) { application->installEventFilter(this); }

bool Keyboard::isSteering() { return steering; }

void Keyboard::makeDefault(QAbstractButton* button) { button->setProperty(kDefaultProperty, true); }

// An application's filter sees a key press once for each widget that it climbs through.
bool Keyboard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) setSteering(false);
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      QWidget* previous = nullptr;
      chainInTreeOrder(widget->window(), previous);
      [[fallthrough]];
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
      setSteering(true);
      return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A dialog keeps the key even when it has no default button: it is not meant for the page behind.
      if (dynamic_cast<DialogHost*>(widget)) {
        pressDefaultButton(widget);
        return true;
      }
      return widget->isWindow() && pressDefaultButton(widget);
    default:
      return false;
  }
}

}  // namespace fenwa::desktop
