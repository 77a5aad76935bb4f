#include <gmock/gmock.h>

#include "rig.h"
#include "support/expect.h"
#include "support/network.h"

namespace fenwa::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

config::ChainRule chainTo(const SandboxProxy& exit, std::vector<std::string> entries) {
  return {.ID = exit.Name,
          .Entries = std::move(entries),
          .Exit = {.Type = exit.Type,
                   .Host = exit.Server,
                   .Port = std::to_string(exit.Port),
                   .Auth = true,
                   .Username = exit.Username,
                   .Password = exit.Password}};
}

TEST(Routing, CustomRulesOfEveryTypeAndTargetComeBeforeTheSubscriptions) {
  Rig rig;
  rig.Options.Rules.List = {{{"MATCH", "", "block", true}}};
  const std::tuple<config::CustomRule, std::string, std::string> cases[] = {
      {{"", "DOMAIN", "www.example.test", "direct"}, "www.example.test", "direct"},
      {{"", "DOMAIN", "example.test", "direct"}, "www.example.test", "failed"},
      {{"", "DOMAIN-SUFFIX", "example.test", "proxy"}, "WWW.example.test", "HK"},
      {{"", "DOMAIN-KEYWORD", "ampl", "node:TLS"}, "www.example.test", "TLS"},
      {{"", "IP-CIDR", "127.0.0.0/8", "region:CA"}, "www.example.test", "CA"},
      {{"", "IP-CIDR", "127.0.0.1", "block"}, "127.0.0.1", "failed"},
      {{"", "SRC-IP", "127.0.0.1", "node:gone"}, "www.example.test", "HK"},
      {{"", "TEMPLATE", "youtube", "direct"}, "www.youtube.com", "direct"},
  };
  for (const auto& [rule, host, route] : cases) {
    rig.Options.CustomRules = {rule};
    rig.Start();
    EXPECT_EQ(rig.RouteOf(rig.SiteAt(host)), route) << rule.Type << " " << rule.Value;
  }
}

TEST(Routing, SubscriptionRulesKeepTheirOrder) {
  Rig rig;
  rig.Options.DirectDomains = {"www.provider.test"};
  rig.Options.Rules.List = {{{"PROCESS-NAME", "curl", "block", false}},
                            {{"DOMAIN", "ads.example.test", "block", true}},
                            {{"DOMAIN-KEYWORD", "provider", "block", true}},
                            {{"DOMAIN", "direct.example.test", "direct", true}},
                            {{"IP-CIDR", "127.0.0.0/8", "block", true}, true},
                            {{"DST-PORT", std::to_string(rig.World.Info().SitePort), "proxy", true}},
                            {{"MATCH", "", "direct", true}},
                            {{"DOMAIN", "www.example.test", "block", true}}};
  rig.Start();
  const auto& info = rig.World.Info();
  EXPECT_EQ(rig.RouteOf(info.BlockedSiteUrl), "failed");
  EXPECT_EQ(rig.RouteOf(info.DirectSiteUrl), "direct");
  EXPECT_EQ(rig.RouteOf(info.SiteUrl), "HK");
  EXPECT_EQ(rig.RouteOf(info.SecureSiteUrl), "direct");
  EXPECT_EQ(rig.RouteOf(rig.SiteAt("www.provider.test")), "direct");

  rig.Options.Mode = "global";
  rig.Start();
  EXPECT_EQ(rig.RouteOf(info.BlockedSiteUrl), "HK");
  EXPECT_EQ(rig.RouteOf(rig.SiteAt("www.provider.test")), "direct");
  EXPECT_EQ(rig.RouteOf(rig.SiteAt("localhost")), "direct");
}

TEST(Routing, ANameIsLookedUpOnlyForAnAddressRuleAndThenThroughTheNode) {
  Rig rig;
  rig.Options.Selected = "TLS";  // Its server looks nothing up at the sandbox's resolver.
  rig.Options.CustomRules = {{"", "DOMAIN", "probe.example.test", "proxy"}};
  rig.Start();
  EXPECT_EQ(rig.RouteOf(rig.SiteAt("probe.example.test")), "TLS");
  EXPECT_THAT(rig.Lookups("probe.example.test"), IsEmpty());

  for (int visit = 0; visit < 2; ++visit) EXPECT_EQ(rig.RouteOf(rig.World.Info().SiteUrl), "TLS");
  EXPECT_THAT(rig.Lookups("www.example.test"), ElementsAre("tcp"));

  EXPECT_EQ(rig.RouteOf(rig.SiteAt("www.baidu.com")), "direct");
  EXPECT_THAT(rig.Lookups("www.baidu.com"), Contains("udp"));

  rig.Folder.Write("rules/geoip-cn.rules", "127.0.0.0/8\n");
  rig.Start();
  EXPECT_EQ(rig.RouteOf(rig.World.Info().SiteUrl), "direct");
}

TEST(Routing, ANodesNameGoesToItsOwnResolverAndADeadResolverIsPassedOver) {
  Rig rig;
  const std::string live = rig.World.Info().Resolver;
  rig.Options.Mode = "global";
  rig.Options.DNS = {.Nameserver = {live},
                     .ProxyServer = {"127.0.0.1:" + std::to_string(FreePort())},
                     .NodeResolvers = {{"ca1.nodes.test", "tcp://" + live}}};
  for (const std::string node : {"HK", "CA"}) {
    rig.Options.Selected = node;
    rig.Start();
    EXPECT_EQ(rig.RouteOf(rig.World.Info().SiteUrl), node);
  }
  EXPECT_THAT(rig.Lookups("hk1.nodes.test"), Contains("udp"));
  EXPECT_THAT(rig.Lookups("ca1.nodes.test"), Contains("tcp"));
}

TEST(Routing, ChainsAndExitTargetsPassTheNodeAndThenTheExit) {
  Rig rig;
  const auto& info = rig.World.Info();
  rig.Options.Chains = {chainTo(info.Exits[0], {"CA"})};
  rig.Options.Exits = {chainTo(info.Exits[1], {})};
  rig.Options.CustomRules = {{"", "DOMAIN", "www.example.test", "node:CA"},
                             {"", "DOMAIN", "probe.example.test", "exit:" + info.Exits[1].Name}};
  rig.Start();
  const auto carried = [&] {
    const std::string ca = std::ranges::find(info.Nodes, "ca1.nodes.test", &SandboxProxy::Server)->Name;
    return std::vector{rig.World.Connections(ca), rig.World.Connections(info.Exits[0].Name),
                       rig.World.Connections(info.Nodes[0].Name), rig.World.Connections(info.Exits[1].Name)};
  };
  EXPECT_EQ(rig.RouteOf(info.SiteUrl), "CA");
  EXPECT_THAT(carried(), ElementsAre(1, 1, 0, 0));
  EXPECT_EQ(rig.Fetch(rig.SiteAt("probe.example.test")), "200");
  EXPECT_THAT(carried(), ElementsAre(1, 1, 1, 1));

  // An exit that cannot work fails its connections; it neither stops the others nor lets the node stand in.
  rig.Options.Chains[0].Exit.Port = "none";
  rig.Start();
  EXPECT_EQ(rig.RouteOf(info.SiteUrl), "failed");
}

}  // namespace
}  // namespace fenwa::testing
