#pragma once

#include <QProperty>
#include <QWidget>

#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// Has the core download and install a release, and shows how far it is. A mandatory release, and one that is
// being installed, offers no way to close it.
class UpdateDialog : public QWidget {
 public:
  UpdateDialog(AppModel& model, const UpdateInfo& info);

 private:
  bool isIn(const char* state) const { return info_.value().state == state; }
  QString versionName(const QString& name, qint64 code) const;
  QString text() const;
  double progress() const;
  QString status() const;
  QString primaryTitle() const;
  void primary();
  void watch();
  void reload();

  AppModel& model_;
  QProperty<UpdateInfo> info_;
  QProperty<bool> busy_{false};
  QProperty<bool> polling_{false};
  QProperty<bool> installing_{false};
  QProperty<QString> error_;
};

}  // namespace fenwa::desktop
