#include "core/config/dns_section.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "core/config/tags.h"
#include "core/enginetypes/names.h"
#include "proxy/dns/server_address.h"

namespace fenwa::config {
namespace {

using Addresses = std::vector<std::string>;

constexpr char kFakeRange[] = "198.18.0.0/15";

std::string firstOf(const Addresses& servers) { return servers.empty() ? "" : servers.front(); }

std::optional<IP> addressOf(const std::string& server) {
  const auto parsed = proxy::DnsServerAddress::Parse(server);
  return parsed ? IP::Parse(parsed->Server.Host) : std::nullopt;
}

// The server, or nothing when it is the local network's own.
std::string unlessLocal(const std::string& server, const Addresses& system) {
  const auto address = addressOf(server);
  const bool local =
      (address && (address->IsPrivate() || address->IsLinkLocal())) || std::ranges::count(system, server) > 0;
  return local ? "" : server;
}

// Gives each server one entry, however many roles name it.
class ServerList {
 public:
  explicit ServerList(const Addresses& bootstrapCandidates) {
    const auto numeric = [](const std::string& server) { return addressOf(server).has_value(); };
    const auto found = std::ranges::find_if(bootstrapCandidates, numeric);
    if (found != bootstrapCandidates.end()) bootstrap_ = *Add(*found);
  }

  std::optional<std::string> Add(const std::string& address, const std::string& detour = {}) {
    if (!proxy::DnsServerAddress::Parse(address)) return {};
    for (const auto& known : list_) {
      if (known.Address == address && known.Detour == detour) return known.Tag;
    }
    list_.push_back({.Tag = tagOf(std::to_string(list_.size() + 1)),
                     .Address = address,
                     .Detour = detour,
                     .Resolver = detour.empty() && !addressOf(address) ? bootstrap_ : ""});
    return list_.back().Tag;
  }

  // A role asks the server that `hosts` assigns to a name, and then `addresses` until one answers.
  std::string AddRole(std::string_view role, const std::map<std::string, std::string>& hosts,
                      const Addresses& addresses, const std::string& detour = {}) {
    proxy::DnsServerOptions match{.Type = enginetypes::kMatchTransport, .Tag = tagOf(role)};
    for (const auto& [host, address] : hosts) {
      if (auto tag = Add(address, detour)) match.Hosts[host] = std::move(*tag);
    }
    for (const std::string& address : addresses) {
      const auto tag = Add(address, detour);
      if (tag && std::ranges::count(match.Servers, *tag) == 0) match.Servers.push_back(*tag);
    }
    list_.push_back(std::move(match));
    return list_.back().Tag;
  }

  std::vector<proxy::DnsServerOptions> Take() && { return std::move(list_); }

 private:
  static std::string tagOf(std::string_view name) { return fmt::format("{}dns-{}", kOwnPrefix, name); }

  std::string bootstrap_;
  std::vector<proxy::DnsServerOptions> list_;
};

std::map<std::string, std::string> policyHosts(const sub::DNS& dns) {
  std::map<std::string, std::string> hosts;
  for (const sub::DNSPolicy& policy : dns.Policy) {
    if (const auto pattern = EnginePattern(policy.Pattern)) hosts.emplace(*pattern, firstOf(policy.Servers));
  }
  return hosts;
}

std::vector<std::string> realAddressNames(const Options& options, const sub::DNS& dns) {
  std::vector<std::string> suffixes = options.DirectDomains;
  for (const std::string& filter : dns.FakeIPFilter) {
    if (auto pattern = EnginePattern(filter)) suffixes.push_back(std::move(*pattern));
  }
  return suffixes;
}

}  // namespace

proxy::DnsOptions DnsSection(const Options& options) {
  const sub::DNS dns = options.DNS.value_or(sub::DNS{});
  const std::string main = firstOf(dns.Nameserver), bootstrap = firstOf(dns.Bootstrap);
  const Addresses direct = {firstOf(dns.Direct), main, options.DirectDNS, bootstrap};

  Addresses forNodes = direct;
  forNodes.insert(forNodes.begin(), firstOf(dns.ProxyServer));
  const Addresses remote = {unlessLocal(firstOf(dns.Fallback), {}), options.RemoteDNS, unlessLocal(main, {}),
                            unlessLocal(options.DirectDNS, options.SystemDNS)};

  ServerList servers({bootstrap, main, options.DirectDNS, firstOf(options.SystemDNS)});
  proxy::DnsOptions section{.Ipv6 = options.IPv6};
  section.Direct = servers.AddRole("direct", policyHosts(dns), direct);
  section.Nodes = servers.AddRole("nodes", dns.NodeResolvers, forNodes);
  section.Remote = servers.AddRole("remote", {}, remote, kProxy);
  if (!options.SystemDNS.empty()) section.Local = servers.AddRole("local", {}, options.SystemDNS);
  section.Servers = std::move(servers).Take();
  if (options.TUN) {
    section.FakeRange = kFakeRange;
    section.FakeExcluded = realAddressNames(options, dns);
  }
  return section;
}

std::optional<std::string> EnginePattern(std::string_view pattern) {
  pattern = Trim(pattern);
  if (pattern.starts_with("+.") || pattern.starts_with("*.")) pattern.remove_prefix(1);
  if (pattern.empty() || pattern.find_first_of("*+:") != std::string_view::npos) return {};
  return Lower(pattern);
}

}  // namespace fenwa::config
