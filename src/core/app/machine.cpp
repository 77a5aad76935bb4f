#include "core/app/machine.h"

#include <unistd.h>

#include "core/assets/assets.h"
#include "platform/memory.h"

namespace fenwa::app {

Machine::Machine(const tenant::Config& tenant, platform::Tools& tools, store::Store& backups,
                 bool serviceMode, fenwa::Clock& clock)
    : Tenant(tenant),
      Tools(tools),
      Clock(clock),
      ServiceMode(serviceMode),
      Elevated(geteuid() == 0),
      Network({.PublicDNS = tenant.PublicDNS,
               .PublicDoH = tenant.PublicDoH,
               .ClockURLs = tenant.ClockURLs,
               .APIPins = tenant.APIPins,
               .RootPEMs = assets::RootPEMs()},
              clock),
      Probes({.PlainServers = tenant.PublicDNS,
              .HttpsServers = tenant.PublicDoH,
              .ExtraRoots = assets::RootPEMs()},
             clock),
      Hello(clock),
      System(tools, backups, Probes),
      ReleaseMemory(clock, 2s, [](const Context&) { platform::ReleaseMemory(); }) {
  Network.PanelHosts().Register(tenant.APIDomains);
}

}  // namespace fenwa::app
