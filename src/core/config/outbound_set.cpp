#include "core/config/outbound_set.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "core/config/tags.h"
#include "core/enginetypes/names.h"
#include "proxy/address.h"

namespace fenwa::config {
namespace {

bool contains(const std::vector<std::string>& tags, std::string_view tag) {
  return std::ranges::find(tags, tag) != tags.end();
}

proxy::OutboundOptions selector(std::string tag, std::vector<std::string> members,
                                const std::string& wanted) {
  std::string first = contains(members, wanted) ? wanted : members.front();
  return {
      .Type = "selector", .Tag = std::move(tag), .Members = std::move(members), .Default = std::move(first)};
}

proxy::OutboundOptions urlTestGroup(std::string tag, std::vector<std::string> members,
                                    const std::string& url) {
  return {.Type = "urltest",
          .Tag = std::move(tag),
          .Members = std::move(members),
          .Url = url,
          .IntervalSeconds = 300};
}

proxy::OutboundOptions exitOutbound(std::string tag, const ExitProxy& exit, std::string detour) {
  const auto server =
      proxy::Address::From(Trim(Trim(exit.Host), "[]"), ParseInt<uint16_t>(Trim(exit.Port)).value_or(0));
  // The engine would refuse the whole document, and going without the exit would show the node's address.
  if (!server || server->Port == 0) return {.Type = "block", .Tag = std::move(tag)};

  const bool http = EqualFold(Trim(exit.Type), "http");
  return {.Type = http ? "http" : "socks",
          .Tag = std::move(tag),
          .Server = server->Host(),
          .ServerPort = server->Port,
          .Username = exit.Auth ? exit.Username : "",
          .Password = exit.Auth ? exit.Password : "",
          // The editor hides the TLS switch of a SOCKS5 exit, but keeps its value.
          .Tls = {.Enabled = http && exit.TLS, .ServerName = std::string(Trim(exit.SNI))},
          .Detour = std::move(detour)};
}

}  // namespace

OutboundSet::OutboundSet(const std::vector<sub::Node>& nodes, const Options& options)
    : nodes_(nodes), options_(options) {
  list_.push_back({.Type = "direct", .Tag = kDirect});
  list_.push_back({.Type = "block", .Tag = kBlock});
  for (const sub::Node& node : nodes) addNode(node);
  addGroups();
  list_.push_back({.Type = enginetypes::kDomainOutbound, .Tag = kProxyDomain, .Detour = kProxy});
}

std::string OutboundSet::TagFor(std::string_view target) {
  if (target == "direct") return kDirect;
  if (target == "block") return kBlock;
  const auto [kind, name] = Cut(target, ":").value_or(std::pair(target, target));
  if (kind == "region") return regionTag(name);
  if (kind == "exit") return exitTag(name);
  const auto named = [name](const sub::Node& node) { return node.Meta.Tag == name; };
  return kind == "node" && std::ranges::any_of(nodes_, named) ? std::string(name) : kProxy;
}

// A chained node lends its tag to the exit, so every group and rule that names the node gets the chain.
void OutboundSet::addNode(const sub::Node& node) {
  const std::string& tag = node.Meta.Tag;
  const auto chain = std::ranges::find_if(options_.Chains,
                                          [&](const ChainRule& rule) { return contains(rule.Entries, tag); });
  const bool chained = chain != options_.Chains.end();
  list_.push_back(node.Outbound);
  list_.back().Tag = chained ? fmt::format("{}entry-{}", kOwnPrefix, tag) : tag;
  if (chained) list_.push_back(exitOutbound(tag, chain->Exit, list_.back().Tag));
}

void OutboundSet::addGroups() {
  std::vector<std::string> all, usable;
  for (const sub::Node& node : nodes_) {
    all.push_back(node.Meta.Tag);
    if (!IsPlaceholder(node.Outbound)) usable.push_back(node.Meta.Tag);
  }
  if (usable.empty()) usable = all;
  list_.push_back(options_.AutoSelector ? selector(kAuto, std::move(usable), options_.AutoPick)
                                        : urlTestGroup(kAuto, std::move(usable), options_.URLTest));
  all.insert(all.begin(), kAuto);
  list_.push_back(selector(kProxy, std::move(all), options_.Selected));
}

std::string OutboundSet::regionTag(std::string_view region) {
  std::string tag = fmt::format("{}region-{}", kOwnPrefix, region);
  if (has(tag)) return tag;
  std::vector<std::string> members;
  for (const sub::Node& node : nodes_) {
    if (node.Meta.Region == region && !IsPlaceholder(node.Outbound)) members.push_back(node.Meta.Tag);
  }
  if (members.empty()) return kProxy;
  list_.push_back(urlTestGroup(tag, std::move(members), options_.URLTest));
  return tag;
}

std::string OutboundSet::exitTag(std::string_view chainId) {
  const auto chain = std::ranges::find(options_.Exits, chainId, &ChainRule::ID);
  if (chain == options_.Exits.end()) return kProxy;
  std::string tag = fmt::format("{}exit-{}", kOwnPrefix, chainId);
  if (!has(tag)) list_.push_back(exitOutbound(tag, chain->Exit, kProxy));
  return tag;
}

bool OutboundSet::has(std::string_view tag) const {
  return std::ranges::find(list_, tag, &proxy::OutboundOptions::Tag) != list_.end();
}

}  // namespace fenwa::config
