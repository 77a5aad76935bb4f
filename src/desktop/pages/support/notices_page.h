#pragma once

#include <QProperty>
#include <QWidget>

#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The provider's notices, each marked as read once it has been opened.
class NoticesPage : public QWidget {
 public:
  explicit NoticesPage(AppModel& model);

 private:
  QProperty<QString> error_;
};

}  // namespace fenwa::desktop
