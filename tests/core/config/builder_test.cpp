#include "core/config/builder.h"

#include <gmock/gmock.h>

#include "base/json.h"
#include "core/config/tags.h"
#include "support/expect.h"

namespace fenwa::config {
namespace {

using ::testing::ElementsAre;
using testing::Must;

sub::Node node(const std::string& tag, const std::string& server, const std::string& region = {}) {
  return {{.Tag = tag, .Region = region},
          {.Type = "trojan", .Tag = tag, .Server = server, .ServerPort = 443}};
}

const std::vector<sub::Node> kNodes = {node("Notice", " LocalHost ", "US"), node("HK", "hk.test", "HK"),
                                       node("JP", "jp.test", "JP")};

proxy::OutboundOptions outbound(const proxy::Options& document, std::string_view tag) {
  const auto found = std::ranges::find(document.Outbounds, tag, &proxy::OutboundOptions::Tag);
  return found == document.Outbounds.end() ? proxy::OutboundOptions() : *found;
}

// A role's servers, each as "address" or "address via detour".
std::vector<std::string> servers(const proxy::DnsOptions& dns, const std::string& role) {
  const auto find = [&](const std::string& tag) {
    return *std::ranges::find(dns.Servers, tag, &proxy::DnsServerOptions::Tag);
  };
  std::vector<std::string> list;
  for (const auto match = find(role); const std::string& tag : match.Servers) {
    list.push_back(find(tag).Address + (find(tag).Detour.empty() ? "" : " via " + find(tag).Detour));
  }
  return list;
}

TEST(Build, GroupsLeaveOutPlaceholdersAndFallBackOnUnknownChoices) {
  EXPECT_EQ(testing::ErrorOf(Build({}, {})), "no nodes");

  auto document = Must(Build(kNodes, {.Selected = "JP", .AutoSelector = true, .AutoPick = "JP"}));
  EXPECT_THAT(outbound(document, kProxy).Members, ElementsAre(kAuto, "Notice", "HK", "JP"));
  EXPECT_THAT(outbound(document, kAuto).Members, ElementsAre("HK", "JP"));
  EXPECT_EQ(outbound(document, kProxy).Default, "JP");
  EXPECT_EQ(outbound(document, kAuto).Default, "JP");

  document = Must(Build(kNodes, {.Selected = "gone", .AutoSelector = true, .AutoPick = "Notice"}));
  EXPECT_EQ(outbound(document, kProxy).Default, kAuto);
  EXPECT_EQ(outbound(document, kAuto).Default, "HK");

  document = Must(Build({kNodes[0]}, {}));
  EXPECT_EQ(outbound(document, kAuto).Type, "urltest");
  EXPECT_THAT(outbound(document, kAuto).Members, ElementsAre("Notice"));
}

TEST(Build, TheDocumentSurvivesJson) {
  const auto document =
      Must(Build(kNodes, {.DNS = sub::DNS{.Nameserver = {"tls://a.test"}, .Bootstrap = {"192.0.2.1"}},
                          .TUN = true,
                          .CustomRules = {{"1", "TEMPLATE", "telegram", "region:JP"}},
                          .LanPort = 7890}));
  EXPECT_TRUE(Must(json::Decode<proxy::Options>(json::Encode(document))) == document);
}

TEST(Build, ATargetThatIsGoneGetsTheSelector) {
  for (const std::string target :
       {"node:gone", "node:fenwa-direct", "region:DE", "region:US", "exit:gone", "nonsense"}) {
    const auto document = Must(Build(kNodes, {.CustomRules = {{"1", "DOMAIN", "a.test", target}}}));
    EXPECT_THAT(document.Route.Rules.front().Domains, ElementsAre("a.test"));
    EXPECT_EQ(document.Route.Rules.front().Outbound, kProxy) << target;
  }
}

TEST(Build, OpensOnlyTheInboundsAskedFor) {
  const auto inbounds = [](const Options& options) {
    std::vector<std::string> list;
    for (const auto document = Must(Build(kNodes, options)); const auto& each : document.Inbounds) {
      list.push_back(each.Type == "tun" ? each.Addresses.back()
                                        : each.Listen + ":" + std::to_string(each.ListenPort) +
                                              (each.Shared ? " shared" : ""));
    }
    return list;
  };
  EXPECT_THAT(inbounds({.MixedPort = 1}), ElementsAre("127.0.0.1:1"));
  EXPECT_THAT(inbounds({.TUN = true, .MixedPort = 1, .LanPort = 2}),
              ElementsAre("172.19.0.1/30", "0.0.0.0:2 shared"));
  EXPECT_THAT(inbounds({.IPv6 = true, .TUN = true}), ElementsAre("fdfe:dcba:9876::1/126"));
  EXPECT_THAT(inbounds({.TUN = true, .TestOnly = true, .LanPort = 2}), ElementsAre());
}

TEST(Build, NamesThatMayBeProxiedAreNeverAskedOfTheLocalNetwork) {
  auto dns = Must(Build(kNodes,
                        {.RemoteDNS = "192.0.2.1", .DirectDNS = "192.168.1.1", .SystemDNS = {"192.168.1.1"}}))
                 .Dns;
  EXPECT_THAT(servers(dns, dns.Remote), ElementsAre("192.0.2.1 via fenwa-proxy"));
  EXPECT_THAT(servers(dns, dns.Nodes), ElementsAre("192.168.1.1"));

  dns = Must(Build(kNodes, {.DirectDNS = "198.51.100.1", .SystemDNS = {"198.51.100.1"}})).Dns;
  EXPECT_THAT(servers(dns, dns.Remote), ElementsAre());

  const sub::DNS described{.Nameserver = {"192.0.2.2"},
                           .Direct = {"192.0.2.3"},
                           .ProxyServer = {"192.0.2.4"},
                           .Fallback = {"tls://a.test"}};
  dns = Must(Build(kNodes, {.DNS = described})).Dns;
  EXPECT_THAT(servers(dns, dns.Remote),
              ElementsAre("tls://a.test via fenwa-proxy", "192.0.2.2 via fenwa-proxy"));
  EXPECT_THAT(servers(dns, dns.Direct), ElementsAre("192.0.2.3", "192.0.2.2"));
  EXPECT_THAT(servers(dns, dns.Nodes), ElementsAre("192.0.2.4", "192.0.2.3", "192.0.2.2"));
}

}  // namespace
}  // namespace fenwa::config
