#pragma once

#include <mutex>

#include "core/netx/stack.h"
#include "core/panel/domains.h"
#include "core/panel/remote_config.h"

namespace fenwa::panel {

// The tenant's remote configuration: the last one that was fetched, also across restarts.
class Remote {
 public:
  Remote(const tenant::Config& tenant, netx::Stack& stack, Domains& domains, store::Store& store);

  RemoteConfig Get() const;
  // On failure the previous configuration stays in use.
  Result<> Refresh(const Context& ctx);

 private:
  Result<RemoteConfig> fetch(const Context& ctx, const std::string& domain);

  const tenant::Config& tenant_;
  netx::Stack& stack_;
  Domains& domains_;
  store::Store& store_;

  mutable std::mutex mutex_;
  RemoteConfig config_;
};

}  // namespace fenwa::panel
