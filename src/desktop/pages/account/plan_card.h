#pragma once

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The plan's name, usage and dates, with the buttons that renew it and reset its traffic.
View AccountPlanCard(AppModel& model);

}  // namespace fenwa::desktop
