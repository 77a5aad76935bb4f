#pragma once

#include <string>
#include <vector>

#include "core/config/builder.h"
#include "core/corelog/log.h"
#include "core/engine/engine.h"
#include "core/tlshello/rotation.h"
#include "support/sandbox/sandbox.h"

namespace fenwa::testing {

// An engine with the sandbox's servers as its nodes: "HK" and "CA" (Shadowsocks) and "TLS" (Trojan).
struct Rig {
  explicit Rig(SandboxOptions where = {});

  proxy::Options Document() const;
  void Start();

  // The HTTP status that curl gets, through the mixed port unless TUN is on; "000" without an answer.
  std::string Fetch(const std::string& url, std::vector<std::string> flags = {}) const;
  // Fetches, and answers the outbounds that carried it without the core's own, "direct", or "failed".
  std::string RouteOf(const std::string& url, std::vector<std::string> flags = {}) const;
  std::string SiteAt(std::string_view host) const;
  // How the sandbox's resolver was asked for a name, in order: "udp" from here, "tcp" through a node.
  std::vector<std::string> Lookups(std::string_view name) const;

  TempDir Folder;
  Sandbox World;
  std::vector<sub::Node> Nodes;
  config::Options Options;
  corelog::Log Log;
  tlshello::Rotation Hello;
  engine::Claim Claim;
  engine::Engine Engine{Claim, Hello, Log};
};

}  // namespace fenwa::testing
