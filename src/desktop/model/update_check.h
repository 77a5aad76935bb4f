#pragma once

#include "desktop/model/dialogs.h"
#include "desktop/model/memo.h"

namespace fenwa::desktop {

// Looks for a new release every hour and offers it: once, or every time when it is mandatory.
class UpdateCheck {
 public:
  UpdateCheck(CoreClient& core, Memo& memo, Dialogs& dialogs, Scheduler& scheduler)
      : core_(core), memo_(memo), dialogs_(dialogs), timer_(scheduler) {}

  void start();

  // Opens the update dialog, locked when the release is mandatory.
  void offer(const UpdateInfo& update);

 private:
  Task<> checkQuietly(bool refresh);

  CoreClient& core_;
  Memo& memo_;
  Dialogs& dialogs_;
  Timer timer_;
};

}  // namespace fenwa::desktop
