#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fields.h"
#include "proxy/options.h"

// A parsed subscription: plain values that compare and encode as JSON.
namespace fenwa::sub {

// The summary of a node that is shown everywhere.
struct NodeMeta {
  std::string Tag;     // Unique in its subscription, and never one of the core's own tags.
  std::string Type;    // The type of its outbound.
  std::string Region;  // A two-letter code, or empty.
  bool UDPOnly = false;

  bool operator==(const NodeMeta&) const = default;
  void Describe(auto& field) {
    field("tag", Tag);
    field("type", Type);
    field("region", Region, json::kOmitEmpty);
    field("udp_only", UDPOnly, json::kOmitEmpty);
  }
};

// Whether the servers of a node type listen on UDP alone, so that no TCP connection to them can be timed.
inline bool ListensOnUdpOnly(std::string_view type) { return type == "hysteria2" || type == "tuic"; }

struct Node {
  NodeMeta Meta;
  proxy::OutboundOptions Outbound;  // Complete, tagged like Meta, and of a kind the engine speaks.

  bool operator==(const Node&) const = default;
  void Describe(auto& field) {
    field("meta", Meta);
    field("outbound", Outbound);
  }
};

// A rule as it is shown. A supported line has a checked value, by type:
//   DOMAIN, DOMAIN-SUFFIX, DOMAIN-KEYWORD  a text in lower case
//   IP-CIDR, IP-CIDR6                      a prefix
//   GEOIP                                  "CN" or "private"
//   GEOSITE                                "cn"
//   DST-PORT                               "443" or "8000-8999"
//   MATCH                                  empty
struct RuleLine {
  std::string Type;
  std::string Value;
  std::string Target;  // "direct", "block" or "proxy".
  bool Supported = false;

  bool operator==(const RuleLine&) const = default;
  void Describe(auto& field) {
    field("type", Type);
    field("value", Value);
    field("target", Target);
    field("supported", Supported);
  }
};

struct Rule : RuleLine {
  bool NoResolve = false;  // Never look a name up just to compare its address.

  bool operator==(const Rule&) const = default;
  void Describe(auto& field) {
    RuleLine::Describe(field);
    field("no_resolve", NoResolve, json::kOmitEmpty);
  }
};

struct Rules {
  std::vector<Rule> List;  // In subscription order.

  std::vector<RuleLine> Lines() const { return {List.begin(), List.end()}; }

  bool operator==(const Rules&) const = default;
  void Describe(auto& field) { field("list", List); }
};

// The servers that a subscription assigns to some names.
struct DNSPolicy {
  std::string Pattern;  // "a.example", "+.example" (and beneath), "*.example" or ".example".
  std::vector<std::string> Servers;

  bool operator==(const DNSPolicy&) const = default;
  void Describe(auto& field) {
    field("pattern", Pattern);
    field("servers", Servers);
  }
};

// Servers are written "1.2.3.4", "udp://…", "tcp://…", "tls://…" or "https://…", in subscription
// order; those of any other kind have been dropped.
struct DNS {
  std::vector<std::string> Nameserver;
  std::vector<std::string> Direct;       // For names that leave directly.
  std::vector<std::string> Bootstrap;    // For the names of the other servers.
  std::vector<std::string> ProxyServer;  // For the names of the nodes.
  std::vector<std::string> Fallback;
  std::vector<DNSPolicy> Policy;
  std::vector<std::string> FakeIPFilter;  // Patterns of names that need their real address.
  // A node's host name → the server found to answer for it. Filled by probing, never by parsing.
  std::map<std::string, std::string> NodeResolvers;

  bool operator==(const DNS&) const = default;
  void Describe(auto& field) {
    field("nameserver", Nameserver, json::kOmitEmpty);
    field("direct", Direct, json::kOmitEmpty);
    field("bootstrap", Bootstrap, json::kOmitEmpty);
    field("proxy_server", ProxyServer, json::kOmitEmpty);
    field("fallback", Fallback, json::kOmitEmpty);
    field("policy", Policy, json::kOmitEmpty);
    field("fake_ip_filter", FakeIPFilter, json::kOmitEmpty);
  }
};

struct Profile {
  std::vector<Node> Nodes;  // In subscription order; never empty.
  sub::Rules Rules;
  std::optional<sub::DNS> DNS;
  bool IPv6 = false;

  bool operator==(const Profile&) const = default;
  void Describe(auto& field) {
    field("nodes", Nodes);
    field("rules", Rules);
    field("dns", DNS, json::kOmitEmpty);
    field("ipv6", IPv6);
  }
};

}  // namespace fenwa::sub
