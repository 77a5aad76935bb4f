#pragma once

#include <QProperty>
#include <QWidget>

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// Orders a top-up and hands the order to the cashier.
class DepositDialog : public QWidget {
 public:
  DepositDialog(AppModel& model, qint64 balance);

 private:
  View preset(int yuan);
  void pay();

  AppModel& model_;
  QProperty<QString> amount_;
  QProperty<QString> error_;
  QProperty<bool> working_{false};
};

}  // namespace fenwa::desktop
