#pragma once

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The number of nodes, and the buttons that update and test them.
View NodesHeader(AppModel& model);

// A card with the nodes, or with the reason why there is none to choose and the next step.
View NodesArea(AppModel& model);

}  // namespace fenwa::desktop
