#pragma once

#include "desktop/pages/support/chat_plugin.h"

namespace fenwa::desktop {

// A Qt WebEngine view with a profile object of its own, because a profile remembers the certificates that
// were accepted through it.
std::unique_ptr<WebView> makeEngineView(const WebOptions& options, WebDelegate& delegate);

}  // namespace fenwa::desktop
