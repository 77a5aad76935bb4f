#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "base/crypto.h"
#include "dnsmsg/message.h"
#include "running_proxy.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/network.h"
#include "support/proxy/node_server.h"

namespace fenwa::proxy {
namespace {

using ::testing::HasSubstr;
using Fault = testing::NodeServer::Fault;

const TlsOptions kTls = {.Enabled = true, .ServerName = "localhost"};
const OutboundOptions kNode = {.Type = "hysteria2", .Tag = "node", .Tls = kTls};

OutboundOptions withObfs(OutboundOptions node) {
  node.Hysteria2.Obfs = "salamander";
  return node;
}

// The local and remote ports of this machine's UDP sockets that are connected to one of `ports`.
std::set<std::pair<uint16_t, uint16_t>> socketsTo(const std::vector<std::string>& ports) {
  std::set<uint16_t> wanted;
  for (const std::string& port : ports) wanted.insert(std::stoi(port));
  std::ifstream table("/proc/net/udp");
  std::set<std::pair<uint16_t, uint16_t>> found;
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote;
    fields >> slot >> local >> remote;
    const auto portOf = [](const std::string& address) {
      return static_cast<uint16_t>(std::stoi(address.substr(address.find(':') + 1), nullptr, 16));
    };
    if (wanted.contains(portOf(remote))) found.emplace(portOf(local), portOf(remote));
  }
  return found;
}

class Hysteria2Test : public ::testing::TestWithParam<OutboundOptions> {
 protected:
  Certificate certificate_;
};

TEST_P(Hysteria2Test, CarriesTcpAndUdp) {
  const NodeServer server(GetParam(), certificate_);
  RunningProxy proxy(Through({server.Node()}, {certificate_.Pem()}));
  const TcpServer echo(TcpServer::Echo, "localhost");
  const std::string bulk = crypto::RandomBytes(3'000'017);
  Socket client = proxy.Connect(echo.Port());
  EXPECT_EQ(client.Exchange("x"), "x");
  EXPECT_TRUE(client.Exchange(bulk) == bulk);

  const uint16_t dnsPort = FreePort();
  const ChildProcess dnsmasq({PeerProgram("dnsmasq"), "-d", "-C", "/dev/null", "--no-resolv", "--no-hosts",
                              "--bind-interfaces", "--listen-address=127.0.0.1",
                              fmt::format("--port={}", dnsPort), "--local=/test/",
                              "--host-record=node.test,192.0.2.7"});
  ASSERT_TRUE(Eventually([&] { return Listening(dnsPort); })) << dnsmasq.Output();
  SocksUdp association(proxy.Port());
  const dnsmsg::Question question = dnsmsg::NewQuestion("node.test", dnsmsg::kTypeA);
  const auto answer =
      dnsmsg::ParseAnswer(association.Ask("127.0.0.1", dnsPort, Must(dnsmsg::BuildQuery(question))));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Question, question);
  EXPECT_THAT(answer->Addresses, ::testing::ElementsAre(*IP::Parse("192.0.2.7")));

  const UdpEcho udpEcho;
  // The largest is cut into fragments, as it cannot go in one QUIC packet.
  for (const size_t size : {1, 1200, 9000, 40}) {
    const std::string datagram = crypto::RandomBytes(size);
    EXPECT_EQ(association.Ask("127.0.0.1", udpEcho.Port(), datagram), datagram) << size;
  }
  EXPECT_EQ(proxy.Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Servers, Hysteria2Test, ::testing::Values(kNode, withObfs(kNode)),
                         [](const auto& info) {
                           return info.param.Hysteria2.Obfs.empty() ? "Plain" : "Salamander";
                         });

TEST(Hysteria2, ConnectionsShareOneQuicConnectionThatEndsWithTheEngine) {
  const Certificate certificate;
  const NodeServer server(kNode, certificate);
  const std::vector<std::string> port = {std::to_string(server.Node().ServerPort)};
  {
    RunningProxy proxy(Through({server.Node()}, {certificate.Pem()}));
    const TcpServer echo(TcpServer::Echo);
    std::set<std::pair<uint16_t, uint16_t>> sockets;
    for (int i = 0; i < 50; ++i) {
      Socket client = proxy.Connect(echo.Port());
      EXPECT_EQ(client.Exchange(std::to_string(i)), std::to_string(i));
      sockets.merge(socketsTo(port));
    }
    EXPECT_EQ(sockets.size(), 1u);
    EXPECT_EQ(proxy.Errors(), "");
  }
  EXPECT_EQ(socketsTo(port).size(), 0u);
}

TEST(Hysteria2, HopsBetweenThePortsOnOneConnection) {
  const Certificate certificate;
  OutboundOptions node = kNode;
  node.Hysteria2.Ports = {"", "", ""};
  node.Hysteria2.HopIntervalSeconds = 1;
  const NodeServer server(node, certificate);
  RunningProxy proxy(Through({server.Node()}, {certificate.Pem()}));
  const TcpServer echo(TcpServer::Echo);
  Socket client = proxy.Connect(echo.Port());
  std::set<uint16_t> local;
  std::set<uint16_t> remote;
  for (int tick = 0; tick < 6; ++tick) {
    EXPECT_EQ(client.Exchange("tick"), "tick") << tick;
    for (const auto& [from, to] : socketsTo(server.Node().Hysteria2.Ports)) {
      local.insert(from);
      remote.insert(to);
    }
    std::this_thread::sleep_for(600ms);
  }
  EXPECT_EQ(local.size(), 1u);
  EXPECT_GE(remote.size(), 2u);
  EXPECT_EQ(proxy.Errors(), "");
}

// A list that names one port twice has nothing to hop to. Were the loop to look for another port among them,
// it would spin there, and the instance could be neither used nor stopped: the child that runs it is given a
// while, and then ended. The child starts afresh, since it starts threads of its own.
TEST(Hysteria2, APortNamedTwiceKeepsTheLoopRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::alarm(45);
        const Certificate certificate;
        const NodeServer server(kNode, certificate);
        const std::string port = std::to_string(server.Node().ServerPort);
        for (const std::string& ports : {port + "," + port, port + "-" + port + "," + port}) {
          OutboundOptions node = server.Node();
          node.Hysteria2.Ports = {ports};
          node.Hysteria2.HopIntervalSeconds = 1;
          RunningProxy proxy(Through({node}, {certificate.Pem()}));
          const TcpServer echo(TcpServer::Echo);
          Socket client = proxy.Connect(echo.Port());
          for (int tick = 0; tick < 4; ++tick) {
            EXPECT_EQ(client.Exchange("tick"), "tick") << ports;
            std::this_thread::sleep_for(500ms);
          }
          EXPECT_EQ(proxy.Connect(echo.Port()).Exchange("and another"), "and another") << ports;
        }
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Hysteria2, FailuresNameTheirStage) {
  const Certificate certificate;
  const Certificate untrusted;
  const NodeServer server(kNode, certificate);
  const NodeServer salted(withObfs(kNode), certificate);
  const NodeServer stranger(kNode, untrusted);
  const NodeServer rejecting(kNode, certificate, Fault::Reject);
  const auto changed = [](OutboundOptions node, auto change) {
    change(node);
    return node;
  };
  const std::pair<OutboundOptions, std::string> cases[] = {
      {changed(server.Node(), [](auto& n) { n.Password = "guess"; }), "proxy refused: HTTP status 404"},
      {rejecting.Node(), "proxy refused: HTTP status 404"},
      {stranger.Node(), "tls handshake: bad certificate"},
      {changed(server.Node(), [](auto& n) { n.Tls.ServerName = "other.example"; }),
       "tls handshake: bad certificate"},
      {changed(salted.Node(), [](auto& n) { n.Hysteria2.ObfsPassword = "wrong"; }), "i/o timeout"},
  };
  for (const auto& [node, reason] : cases) {
    RunningProxy proxy(Through({node}, {certificate.Pem()}));
    EXPECT_THAT(ErrorOf(proxy->Dial(Patiently(), "node", {"localhost", 1})), HasSubstr(reason)) << reason;
  }
}

TEST(Hysteria2, AFaultyServerEndsOnlyItsOwnConnections) {
  const Certificate certificate;
  const TcpServer echo(TcpServer::Echo);
  for (const auto& [fault, reason] :
       {std::pair{Fault::Reset, "connection reset by peer"}, std::pair{Fault::Stall, "i/o timeout"},
        std::pair{Fault::Mute, "i/o timeout"}, std::pair{Fault::Forge, "forged frame"}}) {
    const NodeServer good(kNode, certificate);
    const NodeServer bad(kNode, certificate, fault);
    OutboundOptions faulty = bad.Node();
    faulty.Tag = "faulty";
    RunningProxy proxy(Through({good.Node(), faulty}, {certificate.Pem()}));
    EXPECT_THAT(ErrorOf(proxy->Dial(Context().WithTimeout(15s), "faulty", {"127.0.0.1", echo.Port()})),
                HasSubstr(reason))
        << reason;
    Socket client = proxy.Connect(echo.Port());
    EXPECT_EQ(client.Exchange("still"), "still") << reason;
  }
}

TEST(Hysteria2, AFloodOfDatagramsAndStreamsIsDroppedNotKept) {
  const Certificate certificate;
  const NodeServer flooding(kNode, certificate, Fault::Flood);
  RunningProxy proxy(Through({flooding.Node()}, {certificate.Pem()}));
  const TcpServer echo(TcpServer::Echo);
  const UdpEcho udpEcho;
  const std::string bulk = crypto::RandomBytes(1'000'000);
  for (int round = 0; round < 3; ++round) {
    Socket client = proxy.Connect(echo.Port());
    EXPECT_TRUE(client.Exchange(bulk) == bulk) << round;
    EXPECT_EQ(SocksUdp(proxy.Port()).Ask("127.0.0.1", udpEcho.Port(), "ping"), "ping") << round;
  }
}

}  // namespace
}  // namespace fenwa::proxy
