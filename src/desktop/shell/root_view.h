#pragma once

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// All that the main window shows: the screen of the model's phase, the open dialog above it, and the toast
// above both. A page exists only while it is shown, and is made anew each time.
View RootView(AppModel& model);

}  // namespace fenwa::desktop
