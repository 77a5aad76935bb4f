#pragma once

#include "desktop/design/view.h"

namespace fenwa::desktop {

// A header above scrolling content, with the page margins, and a hairline between them once it has scrolled.
View PageScaffold(View header, View content, int maxWidth = 0);

struct HeaderOptions {
  Text subtitle = {};
  View trailing = {};
  bool support = true;
};

// The back button of these headers is named "back", the support button "support".
View LookPageHeader(Text title, const HeaderOptions& options = {});
View LookSubHeader(Text title, const HeaderOptions& options = {});
View SubPageHeader(Text title, View trailing = {});

// A whole sub-page of the shop: its header above scrolling content.
View ShopSubPage(Text title, Text subtitle, View trailing, View content);
View ShopSupportButton();

}  // namespace fenwa::desktop
