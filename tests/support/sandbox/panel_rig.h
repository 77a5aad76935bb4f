#pragma once

#include "core/panel/api.h"
#include "core/panel/remote.h"
#include "support/sandbox/network_rig.h"

namespace fenwa::testing {

// The same with a panel client, signed in as the sandbox's customer.
struct PanelRig : NetworkRig {
  explicit PanelRig(const SandboxOptions& options = {}) : NetworkRig(options) { SignIn(info.Email); }

  void SignIn(const std::string& email) { token = Must(api.Login(ctx, email, info.Password)).auth_data; }

  TempDir folder;
  store::Store store{folder.Path(), [] { return Result<std::string>("this machine"); }};
  std::string token;
  panel::Domains domains{tenant, store, clock};
  panel::API api{tenant, stack, domains, [this] { return token; }};
  panel::Remote remote{tenant, stack, domains, store};
};

}  // namespace fenwa::testing
