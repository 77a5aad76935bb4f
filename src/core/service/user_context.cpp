#include "core/service/user_context.h"

namespace fenwa::service {

UserContext::UserContext(app::Machine& machine, DataFolder& folder, std::optional<uid_t> user)
    : store_(folder.Store),
      engine_(machine.EngineClaim, machine.Hello, folder.Log, machine.Clock),
      app_(machine, store_, engine_, folder.Log, user),
      user_{app_, engine_, folder.Log, folder.LogFile} {
  removeEngineCaches();
  app_.Start();
}

UserContext::~UserContext() {
  app_.connection().Disconnect();
  removeEngineCaches();
}

// They name the sites that the user has visited.
void UserContext::removeEngineCaches() {
  store_.Remove("cache.db");
  store_.Remove("cache-test.db");
}

}  // namespace fenwa::service
