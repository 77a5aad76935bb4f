#pragma once

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// Warns of dead proxy settings of the terminal, or else tells how their clean-up went. Takes no room while
// there is nothing to say.
View ProxyEnvBanner(AppModel& model);

}  // namespace fenwa::desktop
