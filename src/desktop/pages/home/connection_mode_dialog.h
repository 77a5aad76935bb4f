#pragma once

#include <QWidget>

#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// Explains the system proxy and TUN, marks the one in use, and offers to switch to the other.
class ConnectionModeDialog : public QWidget {
 public:
  explicit ConnectionModeDialog(AppModel& model);
};

}  // namespace fenwa::desktop
