#pragma once

#include <memory>

#include <QStringList>

#include "desktop/shell/main_window.h"
#include "support/desktop/events.h"

namespace fenwa::testing {

// Gives the application its look, once however often it is called.
void InstallDesignOnce();

// Uses the real main window as a person would. Every function settles first and sees only what is visible,
// and only the dialog while one is open. A `target` is a widget's name, or else its text, accessible name or
// placeholder; when there is no such widget the test ends with a list of the texts that there are.
class WindowDriver {
 public:
  desktop::MainWindow& Window() { return *window_; }

  QWidget* Find(const QString& target);
  template <class Widget>
  Widget* Find(const QString& target) {
    return &dynamic_cast<Widget&>(*Find(target));
  }
  bool Has(const QString& target) { return search(target) != nullptr; }
  bool HasDialog();
  bool IsEnabled(const QString& target) { return Find(target)->isEnabled(); }
  bool IsChecked(const QString& target);

  // In reading order, of the window or of one widget and what it holds.
  QStringList Texts(const QString& target = {});
  QString TextOf(const QString& target) { return Texts(target).join(' '); }
  // Whether some text contains `part`.
  bool Shows(const QString& part) { return !Texts().filter(part).isEmpty(); }

  // These also settle afterwards.
  void Click(const QString& target);
  // Replaces what a field holds, and leaves the focus in it.
  void Type(const QString& target, const QString& text);
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
  // Chooses from the menu that is open.
  void Choose(const QString& title);
  // Chooses from the context menu of a widget.
  void ChooseOn(const QString& target, const QString& title);

  // Writes a PNG of the window, with its animations at their end.
  void SaveScreenshot(const QString& path);

 protected:
  void OpenWindow(desktop::AppModel& model);
  // Before the model ends.
  void DestroyWindow();

 private:
  QWidget* scope();
  QWidget* search(const QString& target);

  std::unique_ptr<desktop::MainWindow> window_;
};

}  // namespace fenwa::testing
