#pragma once

#include <array>

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

struct SidebarEntry {
  Page page;
  QString name;
  QString icon;
  Text title;
};

// In the order of the sidebar and of the Go menu.
std::array<SidebarEntry, 5> sidebarEntries();

// "已连接" or "未连接".
Text connectionText(const AppModel& model);

// The tenant's name, the pages and the state of the connection. Its items are named "page-store" and so on.
View Sidebar(AppModel& model);

}  // namespace fenwa::desktop
