#pragma once

#include <QProperty>
#include <QWidget>

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"
#include "platform/login_item.h"

namespace fenwa::desktop {

// The application's own settings, and the ways to the rules, the chains and the log.
class SettingsPage : public QWidget {
 public:
  explicit SettingsPage(AppModel& model);

 private:
  View connectionCard();
  void setLoginItem(bool on);
  void setKeep(bool on);

  AppModel& model_;
  const platform::LoginItem loginItem_;
  QProperty<bool> startsAtLogin_;
  QProperty<KeepConnectedState> keep_;
};

}  // namespace fenwa::desktop
