#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "core/config/user_rules.h"
#include "core/sub/profile.h"
#include "proxy/options.h"

namespace fenwa::config {

inline constexpr char kModeRule[] = "rule";
inline constexpr char kModeGlobal[] = "global";

struct Options {
  std::string Mode = kModeRule;
  std::string Selected;    // The first member used by the user's selector.
  std::string RuleSetDir;  // Holds "geosite-cn.rules" and "geoip-cn.rules".
  std::string RemoteDNS;   // Asked through the proxy, after the fallback server of DNS.
  std::string DirectDNS;   // Asked directly when DNS names no server.
  bool IPv6 = false;
  std::string URLTest;  // The probe page of the groups that choose by themselves.
  sub::Rules Rules;     // Chinese sites direct and the rest through the proxy when empty.
  std::optional<sub::DNS> DNS;
  std::vector<std::string> DirectDomains;  // The core's own hosts: direct in every mode.
  std::vector<std::string> ExtraRoots;
  bool TUN = false;  // In place of the mixed port.
  std::string BindInterface;
  int MixedPort = 0;
  std::string CacheFile;
  std::vector<std::string> SystemDNS;  // Asked for the names of the local network only.
  bool TestOnly = false;               // No inbounds and no rules: the outbounds are there to be measured.
  bool AutoSelector = false;           // The core chooses the automatic group's member, not the engine.
  std::string AutoPick;
  bool Debug = false;
  std::vector<CustomRule> CustomRules;  // In priority order.
  std::vector<ChainRule> Chains;        // Those in force.
  std::vector<ChainRule> Exits;         // Those that a custom rule may name.
  int LanPort = 0;                      // No LAN share when 0.
  std::optional<uint32_t> User;         // The only user whose programs' traffic the rules and nodes carry.
};

// The engine's option document; fails with "no nodes". The documents of the two modes differ in nothing
// but the mode, and a rule whose node, region or exit is gone uses the selector.
Result<proxy::Options> Build(const std::vector<sub::Node>& nodes, const Options& options);

// Whether the node only carries a notice of the provider's and leads nowhere.
bool IsPlaceholder(const proxy::OutboundOptions& outbound);

}  // namespace fenwa::config
