#pragma once

#include "base/file.h"
#include "core/netx/stack.h"
#include "core/tenant/config.h"
#include "support/expect.h"
#include "support/manual_clock.h"
#include "support/sandbox/sandbox.h"

namespace fenwa::testing {

// A sandbox, and a network stack that trusts it and knows of nothing else.
struct NetworkRig {
  explicit NetworkRig(const SandboxOptions& options = {}) : sandbox(options) {
    stack.PanelHosts().Register(tenant.APIDomains);
  }

  netx::Settings Settings() const {
    return {.PublicDNS = tenant.PublicDNS,
            .PublicDoH = tenant.PublicDoH,
            .ClockURLs = tenant.ClockURLs,
            .RootPEMs = {Must(ReadFile(info.CaFile))},
            .ResolvConf = "/dev/null"};
  }

  Sandbox sandbox;
  const SandboxInfo& info = sandbox.Info();
  tenant::Config tenant = Must(tenant::Parse(sandbox.TenantJson()));
  ManualClock clock;
  netx::Stack stack{Settings(), clock};
  const Context ctx;
};

}  // namespace fenwa::testing
