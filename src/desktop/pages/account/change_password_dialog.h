#pragma once

#include <QProperty>
#include <QWidget>

#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// Passwords are sent exactly as typed.
class ChangePasswordDialog : public QWidget {
 public:
  explicit ChangePasswordDialog(AppModel& model);

 private:
  void submit();

  AppModel& model_;
  QProperty<QString> old_, password_, again_;
  QProperty<QString> error_;
  QProperty<bool> working_{false};
};

}  // namespace fenwa::desktop
