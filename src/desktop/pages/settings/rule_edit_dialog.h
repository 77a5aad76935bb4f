#pragma once

#include <QProperty>
#include <QWidget>

#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// Adds a custom rule, or changes or deletes the one it is given. The core checks what is saved.
class RuleEditDialog : public QWidget {
 public:
  RuleEditDialog(AppModel& model, const std::optional<CustomRule>& rule);

 private:
  void save();
  void send(AdvancedStore::Edit edit);

  AppModel& model_;
  QString id_;
  QProperty<QString> type_, value_, target_;
  QProperty<QString> error_;
  QProperty<bool> working_{false};
};

}  // namespace fenwa::desktop
