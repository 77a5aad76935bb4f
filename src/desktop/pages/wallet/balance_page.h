#pragma once

#include <QWidget>

#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The account's balance, and the commission that can be moved to it.
class BalancePage : public QWidget {
 public:
  explicit BalancePage(AppModel& model);
};

}  // namespace fenwa::desktop
