#pragma once

#include <QAction>

#include "desktop/design/binding.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// What the main menu and the menu-bar item both offer. Titles, check marks and enabled states follow the
// model.
class Commands : public QObject {
 public:
  Commands(AppModel& model, Action showWindow);

  // A further command, which lives as long as these.
  QAction* make(Text title, const QKeySequence& key, Action action, Value<bool> enabled = true);
  // Shows the window, and the page when the user is signed in.
  void goTo(Page page);

  QAction* openWindow;
  QAction* showAbout;
  QAction* showSettings;
  QAction* toggleConnect;
  QAction* testLatency;
  QList<QAction*> modes;
  QAction* quit;

 private:
  QAction* makeMode(Text title, const QString& mode);
  bool isIdle() const { return model_.phase() == Phase::main && !model_.busy(); }
  bool hasNodes() const { return !model_.nodes().nodes.isEmpty(); }

  AppModel& model_;
  Action showWindow_;
};

}  // namespace fenwa::desktop
