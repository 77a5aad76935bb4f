#include "core/config/route_section.h"

#include "base/ip.h"
#include "base/text.h"
#include "core/config/tags.h"
#include "core/config/templates.h"
#include "proxy/dns/local_names.h"

namespace fenwa::config {
namespace {

using Rules = std::vector<proxy::RuleOptions>;

constexpr char kChineseSites[] = "geosite-cn";
constexpr char kChineseAddresses[] = "geoip-cn";
constexpr std::string_view kLocalPrefixes[] = {
    "10.0.0.0/8",  "100.64.0.0/10",      "127.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12", "192.168.0.0/16",
    "224.0.0.0/4", "255.255.255.255/32", "::1/128",     "fc00::/7",       "fe80::/10",     "ff00::/8"};

void append(std::vector<std::string>& list, const auto& entries) {
  list.insert(list.end(), std::begin(entries), std::end(entries));
}

void addOwnHosts(Rules& rules, const std::vector<std::string>& hosts) {
  if (hosts.empty()) return;
  proxy::RuleOptions rule{.NoResolve = true, .Outbound = kDirect};
  for (const std::string& host : hosts) (IP::Parse(host) ? rule.Prefixes : rule.Domains).push_back(host);
  rules.push_back(std::move(rule));
}

void addCustomRule(Rules& rules, const CustomRule& custom, OutboundSet& outbounds) {
  proxy::RuleOptions rule{.Mode = kModeRule};
  const bool address = IP::Parse(custom.Value) || IPPrefix::Parse(custom.Value);
  const Template* services = FindTemplate(custom.Value);
  if (custom.Type == "DOMAIN") {
    rule.Domains = {custom.Value};
  } else if (custom.Type == "DOMAIN-SUFFIX") {
    rule.Suffixes = {custom.Value};
  } else if (custom.Type == "DOMAIN-KEYWORD") {
    rule.Keywords = {custom.Value};
  } else if (custom.Type == "IP-CIDR" && address) {
    rule.Prefixes = {custom.Value};
  } else if (custom.Type == "SRC-IP" && address) {
    rule.SourcePrefixes = {custom.Value};
  } else if (custom.Type == "TEMPLATE" && services) {
    append(rule.Suffixes, services->Domains);
    append(rule.Prefixes, services->IPs);
    rule.NoResolve = true;
  } else {
    return;
  }
  rule.Outbound = outbounds.TagFor(custom.Target);
  rules.push_back(std::move(rule));
}

void addLocalNetwork(Rules& rules) {
  proxy::RuleOptions rule{.NoResolve = true, .Outbound = kDirect};
  append(rule.Suffixes, proxy::kLocalSuffixes);
  append(rule.Prefixes, kLocalPrefixes);
  rules.push_back(std::move(rule));
}

bool isAddressLine(const sub::Rule& line) { return line.Type.starts_with("IP-CIDR") || line.Type == "GEOIP"; }

void addEntry(proxy::RuleOptions& rule, const sub::Rule& line) {
  if (line.Type == "DOMAIN") {
    rule.Domains.push_back(line.Value);
  } else if (line.Type == "DOMAIN-SUFFIX") {
    rule.Suffixes.push_back(line.Value);
  } else if (line.Type == "DOMAIN-KEYWORD") {
    rule.Keywords.push_back(line.Value);
  } else if (line.Type == "DST-PORT") {
    rule.Ports.push_back(line.Value);
  } else if (line.Type == "GEOSITE") {
    rule.RuleSets.emplace_back(kChineseSites);
  } else if (line.Type != "GEOIP") {
    rule.Prefixes.push_back(line.Value);
  } else if (EqualFold(line.Value, "CN")) {
    rule.RuleSets.emplace_back(kChineseAddresses);
  } else {
    append(rule.Prefixes, kLocalPrefixes);
  }
}

// Neighbouring lines that act alike share a rule, which keeps the document small.
void addSubscriptionRules(Rules& rules, const std::vector<sub::Rule>& lines, OutboundSet& outbounds) {
  const size_t first = rules.size();
  for (const sub::Rule& line : lines) {
    if (!line.Supported) continue;
    std::string outbound = outbounds.TagFor(line.Target);
    if (line.Type == "MATCH") {
      rules.push_back({.Mode = kModeRule, .Outbound = std::move(outbound)});
      return;
    }
    const bool noResolve = line.NoResolve || !isAddressLine(line);
    if (rules.size() == first || rules.back().Outbound != outbound || rules.back().NoResolve != noResolve) {
      rules.push_back({.NoResolve = noResolve, .Mode = kModeRule, .Outbound = std::move(outbound)});
    }
    addEntry(rules.back(), line);
  }
}

}  // namespace

proxy::RouteOptions RouteSection(const Options& options, OutboundSet& outbounds) {
  static const std::vector<sub::Rule> kBuiltinLines = {{{"GEOSITE", "cn", "direct", true}},
                                                       {{"GEOIP", "CN", "direct", true}}};
  proxy::RouteOptions route{.FindProcess = true, .User = options.User};
  for (const std::string name : {kChineseSites, kChineseAddresses}) {
    route.RuleSets[name] = options.RuleSetDir + "/" + name + ".rules";
  }
  addOwnHosts(route.Rules, options.DirectDomains);
  for (const CustomRule& custom : options.CustomRules) addCustomRule(route.Rules, custom, outbounds);
  addLocalNetwork(route.Rules);
  addSubscriptionRules(route.Rules, options.Rules.List.empty() ? kBuiltinLines : options.Rules.List,
                       outbounds);
  return route;
}

}  // namespace fenwa::config
