#pragma once

#include <QMenuBar>

#include "desktop/shell/commands.h"

namespace fenwa::desktop {

// The menus in the screen's menu bar. Where there is none they stay out of sight and only their keys work.
class MainMenu : public QMenuBar {
 public:
  MainMenu(Commands& commands, QWidget& window);

 private:
  // A null item is a separator.
  QMenu* add(Text title, const QList<QAction*>& items);
};

}  // namespace fenwa::desktop
