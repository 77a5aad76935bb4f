#pragma once

#include <QWidget>

#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The user's routing rules, in the order in which they are matched, above the subscription's.
class RulesPage : public QWidget {
 public:
  explicit RulesPage(AppModel& model);
};

}  // namespace fenwa::desktop
