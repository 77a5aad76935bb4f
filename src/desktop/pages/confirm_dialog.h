#pragma once

#include <QWidget>

#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// Asks before running an action, which runs once at a time and to its end even when the dialog goes away.
// Success closes the dialog; a failure is shown in it.
class ShopConfirmDialog : public QWidget {
 public:
  ShopConfirmDialog(AppModel& model, const to::Confirm& question);

 private:
  QProperty<bool> working_{false};
  QProperty<QString> error_;
};

}  // namespace fenwa::desktop
