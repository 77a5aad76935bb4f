#pragma once

#include <QMenu>

#include "desktop/shell/commands.h"

namespace fenwa::desktop {

// The menu of the menu-bar item, which shows the state at the moment it opens. It says everything in plain
// text, because a tray may draw it and drop fonts, colours and pictures.
class StatusMenu : public QMenu {
 public:
  StatusMenu(AppModel& model, Commands& commands);

 private:
  void fill();
  void addHeader();
  void addNodes();
  QAction* addNode(const QString& tag, const QString& title);

  AppModel& model_;
  Commands& commands_;
  QMenu nodes_;
};

}  // namespace fenwa::desktop
