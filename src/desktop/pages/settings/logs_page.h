#pragma once

#include <QProperty>
#include <QWidget>

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The core's latest log lines, kept current while the page is shown.
class LogsPage : public QWidget {
 public:
  explicit LogsPage(AppModel& model);

 private:
  View logBox();
  void load();
  // Whatever comes of the change, the page then shows what the core has.
  void change(Task<> call);

  AppModel& model_;
  QProperty<QList<LogLine>> lines_;
  QProperty<bool> verbose_{false};
  QProperty<bool> loading_{false};
  QProperty<bool> copied_{false};
};

}  // namespace fenwa::desktop
