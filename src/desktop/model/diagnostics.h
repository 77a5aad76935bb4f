#pragma once

#include "desktop/client/core_client.h"
#include "desktop/model/background.h"
#include "desktop/model/environment.h"

namespace fenwa::desktop {

// The texts that tell support what is wrong, also when the core cannot be reached.
class Diagnostics {
 public:
  Diagnostics(const Environment& environment, CoreClient& core, Background& background)
      : environment_(environment), core_(core), background_(background) {}

  // Whether the root service is installed, and what launchd says of it.
  Task<QString> serviceState();

  // The core's own report, or else the state of the service, and the end of the desktop log. Never fails.
  Task<QString> errorReport(QString appName);

 private:
  const Environment& environment_;
  CoreClient& core_;
  Background& background_;
};

}  // namespace fenwa::desktop
