#pragma once

#include <QProperty>
#include <QWidget>

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The plan's usage and the traffic of each day. Once there is a list, only the user has it fetched again.
class TrafficPage : public QWidget {
 public:
  explicit TrafficPage(AppModel& model);

 private:
  View usage(const QList<DayTraffic>& days);
  void refresh();

  AppModel& model_;
  QProperty<QString> error_;
  QProperty<bool> refreshing_{false};
};

}  // namespace fenwa::desktop
