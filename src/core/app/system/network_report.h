#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/app/system/system_settings.h"
#include "platform/interfaces.h"

namespace fenwa::app {

// What the report tells that the system's tools do not know.
struct NetworkFacts {
  std::vector<platform::Interface> Interfaces;
  bool Connected = false;
  bool TUN = false;
  std::string DefaultInterface;  // As the engine sees it.
  std::string Bypass;
  std::vector<std::string> SystemDNS;
  std::string DNSChoice;
  std::string HelloStatus;
};

// The network section of the diagnostics export, not yet masked, with CR LF after every line. It changes
// nothing, and whatever cannot be read only makes it shorter.
std::string WriteNetworkReport(platform::Tools& tools, const SystemSettings& system,
                               const NetworkFacts& facts, std::string_view note);

}  // namespace fenwa::app
