#include <fmt/format.h>
#include <gmock/gmock.h>

#include "base/crypto.h"
#include "running_proxy.h"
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

  const UdpEcho udpEcho;
  SocksUdp association(proxy.Port());
  // The largest is cut into fragments, as it cannot go in one QUIC packet.
  for (const size_t size : {1, 1200, 9000, 40}) {
    const std::string datagram = crypto::RandomBytes(size);
    EXPECT_EQ(association.Ask("127.0.0.1", udpEcho.Port(), datagram), datagram) << size;
  }
  EXPECT_EQ(proxy.Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Servers, Hysteria2Test, ::testing::Values(kNode, withObfs(kNode)),
                         [](const auto& info) { return info.param.Hysteria2.Obfs.empty() ? "Plain" : "Salamander"; });

TEST(Hysteria2, ManyConnectionsShareOneQuicConnection) {
  const Certificate certificate;
  const NodeServer server(kNode, certificate);
  RunningProxy proxy(Through({server.Node()}, {certificate.Pem()}));
  const TcpServer echo(TcpServer::Echo);
  for (int i = 0; i < 50; ++i) {
    Socket client = proxy.Connect(echo.Port());
    EXPECT_EQ(client.Exchange(std::to_string(i)), std::to_string(i));
  }
  EXPECT_EQ(proxy.Errors(), "");
}

TEST(Hysteria2, HopsBetweenThePorts) {
  const Certificate certificate;
  OutboundOptions node = kNode;
  node.Hysteria2.Ports = {"", "", ""};
  node.Hysteria2.HopIntervalSeconds = 1;
  const NodeServer server(node, certificate);
  RunningProxy proxy(Through({server.Node()}, {certificate.Pem()}));
  const TcpServer echo(TcpServer::Echo);
  Socket client = proxy.Connect(echo.Port());
  for (int second = 0; second < 5; ++second) {
    EXPECT_EQ(client.Exchange("tick"), "tick") << second;
    std::this_thread::sleep_for(700ms);
  }
  EXPECT_EQ(proxy.Errors(), "");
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
      {changed(server.Node(), [](auto& n) { n.Tls.ServerName = "other.example"; }), "tls handshake: bad certificate"},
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
  for (const auto& [fault, reason] : {std::pair{Fault::Reset, "connection reset by peer"},
                                      std::pair{Fault::Stall, "i/o timeout"},
                                      std::pair{Fault::Mute, "i/o timeout"},
                                      std::pair{Fault::Forge, "forged frame"}}) {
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

}  // namespace
}  // namespace fenwa::proxy
