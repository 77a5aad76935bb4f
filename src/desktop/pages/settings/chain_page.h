#pragma once

#include <QWidget>

#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The exit rules, each of which sends the traffic of some nodes on through a proxy of the user's own.
class ChainPage : public QWidget {
 public:
  explicit ChainPage(AppModel& model);
};

}  // namespace fenwa::desktop
