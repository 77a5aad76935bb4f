#pragma once

#include <QProperty>
#include <QWidget>

#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// Sends a ticket as it was typed; the core says when something is missing.
class NewTicketDialog : public QWidget {
 public:
  explicit NewTicketDialog(AppModel& model);

 private:
  QProperty<QString> subject_;
  QProperty<QString> level_{"1"};
  QProperty<QString> message_;
  QProperty<QString> error_;
  QProperty<bool> busy_{false};
};

}  // namespace fenwa::desktop
