#pragma once

#include <QProperty>
#include <QWidget>

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// Shares the proxy with the local network. A port is checked before it is saved, and of two changes that
// overlap the later one stands.
class LanRow : public QWidget {
 public:
  explicit LanRow(AppModel& model);

 private:
  AdvancedSettings saved() const { return model_.advanced().state().value_or(AdvancedState()).settings; }
  View addressPanel();
  void saveLan(bool share);
  void showSavedPort();

  AppModel& model_;
  QProperty<QString> port_;
};

}  // namespace fenwa::desktop
