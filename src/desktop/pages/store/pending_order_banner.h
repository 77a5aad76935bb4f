#pragma once

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// Names the first unpaid order and leads to its cashier. Without one it takes no room, nor does its padding.
View PendingOrderBanner(AppModel& model);

}  // namespace fenwa::desktop
