/*
 * Turns a test's words into events on a real window. search() looks a target up among the visible
 * widgets of scope(), which settles the event loop and picks the open dialog or else the window.
 * Actions then send mouse, key or context-menu events and settle again, so the next lookup sees
 * their effect. A failed lookup or choice throws. The window has to be opened before anything is
 * looked up.
 */
#include "support/desktop/window_driver.h"

#include <stdexcept>

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

#include "desktop/design/style.h"

namespace fenwa::testing {
namespace {

// Qt spells a literal ampersand in a button or menu title with two: "A && B" is shown as "A & B".
QString unescaped(QString title) { return title.replace("&&", "&"); }

QString textOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return unescaped(button->text());
  if (const auto* field = qobject_cast<const QLineEdit*>(widget)) return field->text();
  if (const auto* editor = qobject_cast<const QPlainTextEdit*>(widget)) return editor->toPlainText();
  return {};
}

void collectVisible(QWidget* widget, QWidgetList& into) {
  // A hidden widget is left out with all that it holds. A container goes in before its children,
  // so firstOf() meets it first.
  if (!widget->isVisible()) return;
  into << widget;
  for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    collectVisible(child, into);
}

QWidgetList visibleIn(QWidget* root) {
  QWidgetList widgets;
  collectVisible(root, widgets);
  return widgets;
}

QWidget* firstOf(const QWidgetList& widgets, const std::function<bool(QWidget*)>& matches) {
  const auto found = std::ranges::find_if(widgets, matches);
  return found == widgets.end() ? nullptr : *found;
}

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

}  // namespace

void InstallDesignOnce() {
  static bool installed = false;
  if (!std::exchange(installed, true)) desktop::installDesign();
}

QWidget* WindowDriver::Find(const QString& target) {
  QWidget* widget = search(target);
  if (!widget) fail("no \"" + target + "\" among: " + Texts().join(" | "));
  return widget;
}

bool WindowDriver::HasDialog() { return scope() != window_.get(); }

bool WindowDriver::IsChecked(const QString& target) {
  // The target may be a label within a button, whose state then counts. Outside a button the
  // answer is false.
  const auto* button = desktop::enclosing<QAbstractButton>(Find(target));
  return button && button->isChecked();
}

QStringList WindowDriver::Texts(const QString& target) {
  QStringList texts;
  for (const QWidget* widget : visibleIn(target.isEmpty() ? scope() : Find(target))) {
    // The labels in such a button are listed themselves, so listing the button too could repeat
    // its words.
    const bool spelledByLabels = qobject_cast<const QAbstractButton*>(widget) && widget->findChild<QLabel*>();
    if (!spelledByLabels && !textOf(widget).isEmpty()) texts << textOf(widget);
  }
  return texts;
}

void WindowDriver::Click(const QString& target) {
  QWidget* widget = Find(target);
  // The click goes to the middle of the whole button, not to the label that was found in it.
  if (auto* button = desktop::enclosing<QAbstractButton>(widget)) widget = button;
  QTest::mouseClick(widget, Qt::LeftButton);
  Settle();
}

void WindowDriver::Type(const QString& target, const QString& text) {
  QWidget* field = Find(target);
  field->setFocus();
  // With the old text selected, the key event below replaces it. An empty text is sent as a
  // backspace, which deletes the selection.
  QTest::keySequence(field, QKeySequence::SelectAll);
  // One event with the whole text, as an input method sends it.
  QKeyEvent typed(QEvent::KeyPress, text.isEmpty() ? Qt::Key_Backspace : Qt::Key_unknown, {}, text);
  QApplication::sendEvent(field, &typed);
  Settle();
}

void WindowDriver::Press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  Settle();
  // Sent to the window and not to a widget, so that Qt passes the key to whatever has the focus.
  QTest::keyClick(window_->windowHandle(), key, modifiers);
  Settle();
}

void WindowDriver::Choose(const QString& title) {
  Settle();
  // An open menu is a popup of its own, so it is asked of the application and not looked up with
  // Find().
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) fail("no menu is open");
  for (QAction* item : menu->actions()) {
    if (unescaped(item->text()) != title) continue;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return Settle();
  }
  fail("the menu has no \"" + title + '"');
}

void WindowDriver::ChooseOn(const QString& target, const QString& title) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, {10, 10}, {10, 10});
  // This returns only when the widget has handled the event, so the widget must open its menu
  // without waiting there for a choice.
  QApplication::sendEvent(Find(target), &event);
  Choose(title);
}

void WindowDriver::SaveScreenshot(const QString& path) {
  Settle();
  for (auto* animation : window_->findChildren<QAbstractAnimation*>()) {
    // An animation that loops for ever has a total duration of -1 and no end to jump to, so it is
    // left alone.
    if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() > 0) {
      animation->setCurrentTime(animation->totalDuration());
    }
  }
  Settle();
  QPixmap picture = window_->grab();
  // Tool panels are windows of their own and missing from the grab, so the visible ones are
  // painted over it.
  for (auto* panel : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (panel->windowType() != Qt::Tool || !panel->isVisible()) continue;
    // From screen to window coordinates: with the window at (100, 50), a panel at (400, 80) is
    // painted at (300, 30).
    const QRect frame(window_->mapFromGlobal(panel->geometry().topLeft()), panel->size());
    QPainter painter(&picture);
    // One pixel larger on each side and painted first, so only a thin border shows around the
    // panel.
    painter.fillRect(frame.adjusted(-1, -1, 1, 1),
                     QColor(128, 128, 128, 96));  // No window manager draws one.
    painter.drawPixmap(frame, panel->grab());
  }
  if (!picture.save(path)) fail("cannot write " + path);
}

void WindowDriver::OpenWindow(desktop::AppModel& model) {
  InstallDesignOnce();
  window_ = std::make_unique<desktop::MainWindow>(model);
  window_->bringForward();
  Settle();
}

void WindowDriver::DestroyWindow() { window_.reset(); }

QWidget* WindowDriver::scope() {
  Settle();
  // Dialogs are recognised by their object name, and a hidden one does not count.
  QWidget* dialog = firstOf(window_->findChildren<QWidget*>("dialog"), &QWidget::isVisible);
  return dialog ? dialog : window_.get();
}

// A control wins over a heading with the same words.
QWidget* WindowDriver::search(const QString& target) {
  const QWidgetList widgets = visibleIn(scope());
  const auto says = [&](QWidget* widget) {
    return textOf(widget) == target || widget->accessibleName() == target ||
           widget->property("placeholderText") == target;
  };
  // A label counts as a control only inside a button; every other kind of widget counts.
  const auto isControl = [](QWidget* widget) {
    return !qobject_cast<QLabel*>(widget) || desktop::enclosing<QAbstractButton>(widget);
  };
  // Names are tried on all widgets before any text, so a widget named "save" wins over an earlier
  // button that reads "save".
  if (QWidget* named = firstOf(widgets, [&](QWidget* widget) { return widget->objectName() == target; }))
    return named;
  if (QWidget* control =
          firstOf(widgets, [&](QWidget* widget) { return says(widget) && isControl(widget); })) {
    return control;
  }
  return firstOf(widgets, says);
}

}  // namespace fenwa::testing
