#pragma once

#include <QWidget>

#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The page "connect": the connection card, any banners, and the nodes in the height that is left.
class HomeView : public QWidget {
 public:
  explicit HomeView(AppModel& model);
};

}  // namespace fenwa::desktop
