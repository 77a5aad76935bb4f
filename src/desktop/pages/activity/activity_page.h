#pragma once

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The connections that pass through the core, asked for every two seconds while the page can be seen.
class ActivityPage : public QWidget {
 public:
  explicit ActivityPage(AppModel& model);

 private:
  View tools();
  View list();

  void load();
  // The empty id closes them all.
  void closeConnection(const QString& id);
  QString query() const;
  QList<ConnItem> shown() const;

  AppModel& model_;
  QProperty<QList<ConnItem>> items_;
  QProperty<Scheduler::Time> loadedAt_;
  QProperty<QString> search_;
};

}  // namespace fenwa::desktop
