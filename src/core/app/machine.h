#pragma once

#include "base/debounce.h"
#include "core/app/system/system_settings.h"
#include "core/config/dns_probes.h"
#include "core/engine/engine.h"
#include "core/netx/stack.h"
#include "core/tenant/config.h"
#include "core/tlshello/rotation.h"
#include "platform/tools.h"

namespace fenwa::app {

// What all users of the process share. It is made once, and outlives every App and Engine.
struct Machine {
  // `backups` is the machine's data folder in the root service, else the user's.
  Machine(const tenant::Config& tenant, platform::Tools& tools, store::Store& backups, bool serviceMode,
          fenwa::Clock& clock = fenwa::Clock::System());

  const tenant::Config& Tenant;
  platform::Tools& Tools;
  fenwa::Clock& Clock;
  const bool ServiceMode;  // The root service, as opposed to a per-user core.
  bool Elevated;           // The process runs as root.

  netx::Stack Network;
  config::DnsProbes Probes;
  tlshello::Rotation Hello;
  engine::Claim EngineClaim;
  SystemSettings System;
  Debounce ReleaseMemory;  // Gives freed memory back to the system shortly after an engine has come or gone.
};

}  // namespace fenwa::app
