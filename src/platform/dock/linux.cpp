#include "platform/dock/dock.h"

namespace fenwa::platform {

bool HasMenuBarItems() { return false; }

// A task bar lists a program for as long as it shows a window.
void ShowDockIcon(bool) {}

}  // namespace fenwa::platform
