#pragma once

#include "desktop/shell/main_menu.h"
#include "desktop/shell/main_window.h"
#include "desktop/shell/status_item.h"
#include "desktop/shell/toolkit_texts.h"

namespace fenwa::desktop {

// The running application around one model: its window, its menus and its menu-bar item. It goes on when the
// window is closed, stays out of sight when the login started it, and tells the core when it quits.
class AppDelegate : public QObject {
 public:
  // Starts the model.
  explicit AppDelegate(AppModel& model);

  void showWindow();

  MainWindow& window() { return window_; }
  StatusItem& statusItem() { return statusItem_; }

 private:
  void withdraw();
  void noteApplicationState(Qt::ApplicationState state);
  void quit();

  AppModel& model_;
  MainWindow window_;  // First, because it sets the language of all the rest.
  ToolkitTexts toolkitTexts_;
  Commands commands_;
  MainMenu mainMenu_;
  StatusItem statusItem_;
  bool active_ = false;
};

}  // namespace fenwa::desktop
