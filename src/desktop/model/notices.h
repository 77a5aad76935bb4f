#pragma once

#include "desktop/model/app_model.h"

// Which notices the user has read. The marks outlast the sign-in, and a binding that asks follows them.
namespace fenwa::desktop {

namespace NoticeReads {

bool isRead(AppModel& model, const Notice& notice);
void markRead(AppModel& model, const Notice& notice);

}  // namespace NoticeReads

// Of the notices that have been loaded.
qsizetype countUnread(AppModel& model);
// Loads the notices once for each sign-in, and says nothing of a failure.
void refreshUnreadOnce(AppModel& model);

}  // namespace fenwa::desktop
