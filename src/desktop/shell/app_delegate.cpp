#include "desktop/shell/app_delegate.h"

#include <QApplication>

#include "platform/dock/dock.h"

namespace fenwa::desktop {

AppDelegate::AppDelegate(AppModel& model)
    : model_(model),
      window_(model),
      commands_(model, [this] { showWindow(); }),
      mainMenu_(commands_, window_),
      statusItem_(model, commands_) {
  QApplication::setQuitOnLastWindowClosed(false);
  connect(qApp, &QApplication::aboutToQuit, this, &AppDelegate::quit);
  connect(qApp, &QApplication::applicationStateChanged, this, &AppDelegate::noteApplicationState);
  // Queued, so that the window has finished closing.
  connect(&window_, &MainWindow::closed, this, &AppDelegate::withdraw, Qt::QueuedConnection);
  connect(&model.connection(), &Connection::windowNeeded, this, &AppDelegate::showWindow);

  if (model.environment().launchedAtLogin) {
    withdraw();
    connect(&model, &AppModel::started, this, [this] {
      if (model_.phase() == Phase::auth) showWindow();
    });
  } else {
    showWindow();
  }
  model.start();
}

void AppDelegate::showWindow() {
  platform::ShowDockIcon(true);
  window_.bringForward();
}

void AppDelegate::withdraw() {
  // Without a tray, the task bar is the only way back to the window.
  const bool hasTray = QSystemTrayIcon::isSystemTrayAvailable();
  model_.setWindowVisible(!hasTray);
  if (hasTray) {
    platform::ShowDockIcon(false);
  } else {
    window_.showMinimized();
  }
}

void AppDelegate::noteApplicationState(Qt::ApplicationState state) {
  const bool wasActive = std::exchange(active_, state == Qt::ApplicationActive);
  if (!active_) return;
  model_.refreshAccountIfStale();
  // Qt reports that macOS has reopened the application by repeating this state.
  if (wasActive) showWindow();
}

void AppDelegate::quit() {
  window_.saveFrame();
  model_.core().quit();
}

}  // namespace fenwa::desktop
