#pragma once

#include <QWidget>

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// Fills the window while the model waits for the core. Once that is unreachable it offers the help that needs
// no core.
class SplashView : public QWidget {
 public:
  SplashView(AppModel& model, bool unreachable);

 private:
  View help();
  View supportButton();
  void copyReport();

  AppModel& model_;
  QProperty<bool> copied_{false};
};

}  // namespace fenwa::desktop
