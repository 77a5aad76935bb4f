#pragma once

#include <QProperty>
#include <QWidget>

#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The provider, the version, the legal links, and a check for updates whose result outlives the dialog.
class AboutDialog : public QWidget {
 public:
  explicit AboutDialog(AppModel& model);

 private:
  void check();

  AppModel& model_;
  QProperty<bool> checking_{false};
};

}  // namespace fenwa::desktop
