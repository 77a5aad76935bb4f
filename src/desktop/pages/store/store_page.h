#pragma once

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The plans on sale. They stay on show while they are fetched again, which happens whenever the memo loses
// them.
class StorePage : public QWidget {
 public:
  explicit StorePage(AppModel& model);

 private:
  View body(const std::optional<QList<StorePlan>>& plans);
  void load();

  AppModel& model_;
  QProperty<std::optional<QList<StorePlan>>> plans_;
  QProperty<QString> error_;  // Only while the memo has no plans.
  QProperty<bool> loading_{false};
};

}  // namespace fenwa::desktop
