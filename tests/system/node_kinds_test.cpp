#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "base/crypto.h"
#include "base/ip.h"
#include "base/text.h"
#include "dnsmsg/message.h"
#include "support/proxy/sockets.h"
#include "system_test.h"

namespace fenwa::testing {
namespace {

using ::testing::Contains;
using ::testing::Gt;

// The nodes that speak QUIC or AnyTLS, one of each in the sandbox's subscription, must work wherever the
// others do. Each test runs for every such kind.
class NodeKinds : public SystemTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    if (!sandbox_) return;
    core_.emplace(*sandbox_, CoreOptions{.Service = true});
    core_->SignIn();
  }

  const SandboxProxy& ofKind() const {
    const auto& nodes = sandbox_->Info().Nodes;
    return *std::ranges::find(nodes, std::string_view(GetParam()), &SandboxProxy::Type);
  }
  // A node of a kind that has long worked, which the tests stop so that nothing can go through it.
  const SandboxProxy& other() const { return node(0); }

  void connect(const SandboxProxy& selected, bool tun = false, const char* mode = "rule") const {
    core_->Call(protocol::kDisconnect);
    core_->Must(protocol::kConnect,
                json::Serialize(json::Object{{"node", selected.Name}, {"mode", mode}, {"tun", tun}}));
  }
  void setAdvanced(const json::Object& settings) const {
    core_->Must(protocol::kSetAdvanced, json::Serialize(settings));
  }

  // Through the system proxy; the route of the connection, or "failed".
  std::string fetchRoute() const {
    const int port = core_->System().Read().Services[0].Web.Port;
    if (!curl({"--noproxy", "", "-x", "127.0.0.1:" + std::to_string(port), sandbox_->Info().SiteUrl}))
      return "failed";
    return siteRoute();
  }
  // Of the newest connection to the site; the core's own tests of the nodes may have come since.
  std::string siteRoute(std::string_view network = "tcp") const {
    const Reply connections = core_->Must(protocol::kConnections);
    for (int i = 0; connections.At(fmt::format("{}", i)) != "(absent)"; ++i) {
      const auto text = [&](const char* key) { return connections.Text(fmt::format("{}/{}", i, key)); };
      if (text("host").starts_with("www.example.test:") && text("network") == network) return text("route");
    }
    return "unlisted";
  }

  // Where the node's summary is in `nodes`, an answer of "GET /v1/nodes".
  static std::string summaryIn(const Reply& nodes, const SandboxProxy& wanted) {
    for (int i = 0; nodes.At(fmt::format("nodes/{}", i)) != "(absent)"; ++i) {
      if (nodes.Text(fmt::format("nodes/{}/tag", i)) == wanted.Name) return fmt::format("nodes/{}", i);
    }
    return "nodes/unlisted";
  }
  std::string regionOf(const SandboxProxy& wanted) const {
    const Reply nodes = core_->Must(protocol::kNodes);
    return nodes.Text(summaryIn(nodes, wanted) + "/region");
  }

  TempDir folder_;
};

TEST_P(NodeKinds, CarriesTcpAndUdpOfTheMixedPortAndHasALatency) {
  const SandboxProxy& selected = ofKind();
  connect(selected);
  EXPECT_EQ(fetchRoute(), selected.Name);

  // The resolver shares the panel's address, whose flows the list leaves out, so it is asked by a name that
  // the node looks up.
  const uint16_t mixedPort = ParseInt<uint16_t>(core_->Must(protocol::kStatus).At("port")).value();
  const uint16_t resolverPort = HostPort::Parse(sandbox_->Info().Resolver).value().Port;
  const dnsmsg::Question question = dnsmsg::NewQuestion("www.example.test", dnsmsg::kTypeA);
  SocksUdp association(mixedPort);
  const auto answer = dnsmsg::ParseAnswer(
      association.Ask("www.example.test", resolverPort, Must(dnsmsg::BuildQuery(question))));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Question, question);
  EXPECT_THAT(answer->Addresses, Contains(*IP::Parse(sandbox_->Info().Address)));
  EXPECT_EQ(siteRoute("udp"), selected.Name);
  // More than one QUIC packet holds, which a QUIC node must cut into fragments.
  const std::string datagram = crypto::RandomBytes(3000);
  EXPECT_EQ(association.Ask("www.example.test", sandbox_->Info().EchoPort, datagram), datagram);

  // Their servers take UDP alone, so they are timed through the node.
  const Reply nodes = core_->Must(protocol::kNodes);
  EXPECT_EQ(nodes.At(summaryIn(nodes, selected) + "/udp_only"),
            std::string_view(GetParam()) == "anytls" ? "(absent)" : "true");
  const auto idle = [&] { return core_->Must(protocol::kNodes).At("testing") == "false"; };
  ASSERT_TRUE(Eventually(idle));
  core_->Must(protocol::kLatency);
  ASSERT_TRUE(Eventually(idle, 60s));
  EXPECT_THAT(ParseInt<int64_t>(core_->Must(protocol::kNodes).At("latency/" + selected.Name)), Gt(0))
      << core_->Must(protocol::kLogs).Body;
}

TEST_P(NodeKinds, TakesWhatARuleOrAChainSendsToItWhileAStoppedNodeIsSelected) {
  const SandboxProxy& target = ofKind();
  sandbox_->Stop(other().Name);
  const auto ruleTo = [&](const std::string& to) {
    setAdvanced({{"custom_rules", json::Array{json::Object{
                                      {"type", "DOMAIN"}, {"value", "www.example.test"}, {"target", to}}}}});
    connect(other());
  };
  ruleTo("node:" + target.Name);
  EXPECT_EQ(fetchRoute(), target.Name);

  // A region's group tests its members when a connection through the one it uses fails, and moves on.
  const std::string region = regionOf(target);
  ASSERT_FALSE(region.empty());
  for (const SandboxProxy& each : sandbox_->Info().Nodes) {
    if (each.Name != target.Name && regionOf(each) == region) sandbox_->Stop(each.Name);
  }
  ruleTo("region:" + region);
  EXPECT_TRUE(Eventually([&] { return fetchRoute() == target.Name; }));

  // As a chain's entry, it takes traffic on to the exit and stays the name of the route.
  const SandboxProxy& exit = sandbox_->Info().Exits.at(0);
  setAdvanced({{"chain_enabled", true},
               {"chains", json::Array{json::Object{{"id", "1"},
                                                   {"entries", json::Array{target.Name}},
                                                   {"enabled", true},
                                                   {"exit", json::Object{{"type", exit.Type},
                                                                         {"host", exit.Server},
                                                                         {"port", std::to_string(exit.Port)},
                                                                         {"auth", true},
                                                                         {"username", exit.Username},
                                                                         {"password", exit.Password}}}}}}});
  connect(target);
  const int exited = sandbox_->Connections(exit.Name);
  EXPECT_EQ(fetchRoute(), target.Name);
  EXPECT_GT(sandbox_->Connections(exit.Name), exited);
}

TEST_P(NodeKinds, CarriesTrafficThroughTheTunnel) {
  const std::filesystem::path resolvConf = folder_.Write("resolv.conf", "");
  const BoundFile bound(resolvConf, "/etc/resolv.conf");
  ASSERT_TRUE(bound.Bound());
  const SandboxProxy& selected = ofKind();
  connect(selected, true, "global");
  EXPECT_EQ(core_->Must(protocol::kStatus).At("tun"), "true");
  // The stand-in applies no DNS setting, so curl is given the tunnel's server by hand.
  std::ofstream(resolvConf) << "nameserver 223.5.5.5\noptions timeout:2 attempts:2\n";
  ASSERT_TRUE(curl({"--noproxy", "*", sandbox_->Info().SiteUrl}));
  EXPECT_EQ(siteRoute(), selected.Name);
}

// Downloads that the local client stops reading and then resets leave data unread on their streams. Unless
// that data gives its credit back, the shared connection starves and the node carries nothing more, or
// carries it only once the starved connection is replaced, so the QUIC kinds must keep theirs throughout.
TEST_P(NodeKinds, CarriesADownloadAfterManyAbandonedOnes) {
  const SandboxProxy& selected = ofKind();
  connect(selected);
  const uint16_t mixedPort = ParseInt<uint16_t>(core_->Must(protocol::kStatus).At("port")).value();
  const auto host = sandbox_->Info().SiteUrl.substr(7, sandbox_->Info().SiteUrl.find(':', 7) - 7);
  const auto port = static_cast<uint16_t>(sandbox_->Info().SitePort);
  using namespace std::string_literals;
  std::set<uint16_t> first;  // The local ports of the node's QUIC connections after the first download.
  const std::string request = "\x05\x01\x00\x05\x01\x00\x03"s + static_cast<char>(host.size()) + host +
                              static_cast<char>(port >> 8) + static_cast<char>(port & 0xFF) +
                              fmt::format("GET /bytes?count={} HTTP/1.1\r\nHost: {}\r\n\r\n", 64 << 20, host);
  for (int i = 0; i < 40; ++i) {
    Socket download = Socket::Tcp(mixedPort);
    const timeval patience{.tv_sec = 1};
    ::setsockopt(download.Fd(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    download.Send(request);
    // The SOCKS replies come once the node has opened the way. A starved node keeps the client waiting, and
    // it gives up all the same.
    try {
      download.Receive(12);
    } catch (const std::runtime_error&) {
    }
    // The client that stops reading, then goes.
    std::this_thread::sleep_for(300ms);
    download.Reset();
    if (i == 0) first = UdpSocketsTo(selected.Port);
  }

  const std::string url = fmt::format("{}/bytes?count={}", sandbox_->Info().SiteUrl, 1 << 20);
  const int proxyPort = core_->System().Read().Services[0].Web.Port;
  EXPECT_TRUE(curl({"--max-time", "15", "-o", "/dev/null", "--noproxy", "", "-x",
                    "127.0.0.1:" + std::to_string(proxyPort), url}))
      << core_->Must(protocol::kLogs).Body;
  if (selected.Type != "anytls") {
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(std::ranges::includes(UdpSocketsTo(selected.Port), first)) << "a connection was replaced";
  }
}

INSTANTIATE_TEST_SUITE_P(, NodeKinds, ::testing::Values("hysteria2", "tuic", "anytls"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace fenwa::testing
