#pragma once

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The account's plan, its dates and its usage, with the next step to take. It only shows what the model
// holds.
View PlanBox(AppModel& model);

}  // namespace fenwa::desktop
