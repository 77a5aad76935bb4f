#include "core/config/dns_probes.h"

#include <gmock/gmock.h>

#include "base/file.h"
#include "base/url.h"
#include "support/expect.h"
#include "support/manual_clock.h"
#include "support/network.h"
#include "support/sandbox/sandbox.h"

namespace fenwa::config {
namespace {

using ::testing::ElementsAre;
using testing::ErrorOf;
using ::testing::HasSubstr;
using testing::Must;
using ::testing::Pair;

std::string freeAddress() { return "127.0.0.1:" + std::to_string(testing::FreePort()); }

class Probing : public ::testing::Test {
 protected:
  ProbeSettings settings(std::vector<std::string> plain) const {
    return {.PlainServers = std::move(plain),
            .HttpsServers = {https_},
            .ExtraRoots = {Must(ReadFile(sandbox_.Info().CaFile))},
            .ResolvConf = "/nonexistent",
            .Timeout = 30s};
  }

  testing::Sandbox sandbox_;
  testing::ManualClock clock_;
  const std::string live_ = sandbox_.Info().Resolver;
  const std::string dead_ = freeAddress();
  const std::string securePort_ = std::to_string(Url::Parse(sandbox_.Info().SecureSiteUrl)->Port);
  const std::string https_ = "https://127.0.0.1:" + securePort_ + "/dns-query";
  const Context ctx_ = Context().WithTimeout(60s);
};

TEST_F(Probing, ResolvesOverEveryProtocol) {
  DnsProbes probes(settings({live_}), clock_);
  const std::string named = "https://www.example.test:" + securePort_;
  for (const std::string& server : {live_, "udp://" + live_, "tcp://" + live_,
                                    "tls://" + sandbox_.Info().SecureResolver, https_, named}) {
    EXPECT_THAT(Must(probes.Resolve(ctx_, server, "hk1.nodes.test", kTypeA)),
                ElementsAre(*IP::Parse("127.0.0.1")))
        << server;
    EXPECT_THAT(Must(probes.Resolve(ctx_, server, "hk1.nodes.test", kTypeAAAA)), ElementsAre()) << server;
  }
  EXPECT_EQ(ErrorOf(probes.Resolve(ctx_, "quic://127.0.0.1", "a.test", kTypeA)),
            "unsupported DNS server quic");

  DnsProbes untrusting({}, clock_);
  EXPECT_THAT(ErrorOf(untrusting.Resolve(ctx_, https_, "a.test", kTypeA)), HasSubstr("tls handshake"));
}

TEST_F(Probing, TheDirectServerIsPlainElseOverHttpsAndIsRemembered) {
  DnsProbes probes(settings({dead_, live_}), clock_);
  EXPECT_EQ(probes.WorkingDirectDNS(), live_);
  sandbox_.Stop("dns");
  EXPECT_EQ(probes.WorkingDirectDNS(), live_);
  probes.ClearProbeCache();
  EXPECT_EQ(probes.WorkingDirectDNS(), https_);
  sandbox_.Stop("secure-site");
  clock_.Advance(10min);
  EXPECT_EQ(probes.WorkingDirectDNS(), dead_);
}

TEST_F(Probing, ADescriptionIsReducedToServersThatAnswer) {
  DnsProbes probes(settings({live_}), clock_);
  const sub::DNS working = probes.WorkingDNS({.Nameserver = {dead_, https_},
                                              .ProxyServer = {dead_, live_},
                                              .Fallback = {dead_, freeAddress()},
                                              .Policy = {{"+.special.test", {https_}}}},
                                             {" HK1.nodes.test", "a.special.test", "192.0.2.1"});
  EXPECT_THAT(working.Nameserver, ElementsAre(https_));
  EXPECT_THAT(working.Fallback, ElementsAre(dead_));
  EXPECT_THAT(working.Direct, ElementsAre());
  EXPECT_THAT(working.NodeResolvers,
              ElementsAre(Pair("a.special.test", https_), Pair("hk1.nodes.test", live_)));

  EXPECT_THAT(probes.WorkingDNS({.Nameserver = {dead_}}, {}).Direct, ElementsAre(live_));
}

TEST(SystemDns, IsTheHeldListWhileThereIsOne) {
  const testing::TempDir folder;
  DnsProbes probes(
      {.ResolvConf = folder.Write("resolv.conf",
                                  "# nameserver 9.9.9.9\nnameserver 127.0.0.53\nnameserver 198.18.0.2\n"
                                  "nameserver 0.0.0.0\nnameserver\t10.0.0.1\nnameserver fd00::1\n")},
      Clock::System());
  probes.HoldSystemDNS({});
  EXPECT_THAT(probes.SystemDNS(), ElementsAre());
  probes.ReleaseSystemDNS();
  EXPECT_THAT(probes.SystemDNS(), ElementsAre("10.0.0.1", "fd00::1"));
}

}  // namespace
}  // namespace fenwa::config
