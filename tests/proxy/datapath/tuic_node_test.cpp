#include <sys/socket.h>
#include <sys/time.h>

#include <fstream>
#include <map>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "base/crypto.h"
#include "dnsmsg/message.h"
#include "proxy/transport/quic/quic.h"
#include "running_proxy.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/proxy/node_server.h"
#include "support/proxy/udp_forwarder.h"

namespace fenwa::proxy {
namespace {

using Fault = NodeServer::Fault;

const OutboundOptions kNative = {.Type = "tuic", .Tag = "native"};
const OutboundOptions kStreams = {.Type = "tuic", .Tag = "streams", .Tuic = {.UdpRelayMode = "quic"}};

// While a relay is open the client keeps the connection alive, and once none is it lets it go idle.
TEST(TuicNode, SendsHeartbeatsWhileARelayIsOpen) {
  const Certificate certificate;
  const TcpServer echo(TcpServer::Echo);
  const NodeServer server(kNative, certificate);
  const UdpForwarder forwarder(server.Node().ServerPort);
  OutboundOptions node = server.Node();
  node.ServerPort = forwarder.Port();
  node.Tuic.HeartbeatMs = 100;
  RunningProxy proxy(Through({node}, {certificate.Pem()}));
  const auto sentDuring = [&](Duration span) {
    const int before = forwarder.FromClient();
    std::this_thread::sleep_for(span);
    return forwarder.FromClient() - before;
  };

  {
    Socket client = proxy.Connect(echo.Port(), "127.0.0.1");
    EXPECT_EQ(client.Exchange("x"), "x");
    EXPECT_GE(sentDuring(1s), 5);
  }
  ASSERT_TRUE(proxy.BecomesIdle());
  std::this_thread::sleep_for(300ms);
  EXPECT_LE(sentDuring(1s), 1);
}

TEST(TuicNode, AnswersADnsQuestionInEitherRelayMode) {
  const uint16_t port = FreePort();
  const ChildProcess dnsmasq({PeerProgram("dnsmasq"), "-d", "-C", "/dev/null", "--no-resolv", "--no-hosts",
                              "--bind-interfaces", "--listen-address=127.0.0.1",
                              fmt::format("--port={}", port), "--local=/test/",
                              "--host-record=node.test,192.0.2.7"});
  ASSERT_TRUE(Eventually([&] { return Listening(port); })) << dnsmasq.Output();
  const Certificate certificate;
  const UdpEcho echo;
  // Longer than a QUIC packet, so that it goes in fragments both ways in datagrams.
  const std::string large = crypto::RandomBytes(9000);

  for (const OutboundOptions& mode : {kNative, kStreams}) {
    const NodeServer server(mode, certificate);
    RunningProxy proxy(Through({server.Node()}, {certificate.Pem()}));
    SocksUdp association(proxy.Port());
    const dnsmsg::Question question = dnsmsg::NewQuestion("node.test", 1);
    const auto answer =
        dnsmsg::ParseAnswer(association.Ask("127.0.0.1", port, Must(dnsmsg::BuildQuery(question))));
    ASSERT_TRUE(answer) << mode.Tag;
    EXPECT_EQ(answer->Question, question);
    EXPECT_THAT(answer->Addresses, ::testing::ElementsAre(*IP::Parse("192.0.2.7"))) << mode.Tag;
    EXPECT_TRUE(association.Ask("127.0.0.1", echo.Port(), large) == large) << mode.Tag;
    EXPECT_EQ(proxy.Errors(), "");
  }
}

TEST(TuicNode, SharesOneConnectionUntilItEnds) {
  const Certificate certificate;
  const TcpServer echo(TcpServer::Echo);
  const UdpEcho udpEcho;
  const NodeServer server(kNative, certificate);
  {
    RunningProxy proxy(Through({server.Node()}, {certificate.Pem()}));
    std::vector<Socket> clients;
    for (int i = 0; i < 8; ++i) clients.push_back(proxy.Connect(echo.Port(), "127.0.0.1"));
    SocksUdp association(proxy.Port());
    EXPECT_EQ(association.Ask("127.0.0.1", udpEcho.Port(), "ping"), "ping");
    for (Socket& client : clients) EXPECT_EQ(client.Exchange("x"), "x");
    EXPECT_EQ(UdpSocketsTo(server.Node().ServerPort).size(), 1u);
  }
  // Stopping the engine closes the connection.
  EXPECT_EQ(UdpSocketsTo(server.Node().ServerPort).size(), 0u);

  // A server that ends every connection gets a new one for each dial, each refused in its own words, and
  // none that it has ended keeps its place.
  const TcpServer site(AnswerNoContent);
  const NodeServer rejecting(kNative, certificate, Fault::Reject);
  RunningProxy proxy(Through({rejecting.Node()}, {certificate.Pem()}));
  for (int i = 0; i < 3; ++i) {
    const auto tested = proxy->UrlTest(Patiently(), "native", UrlOf(site));
    ASSERT_FALSE(tested);
    EXPECT_THAT(tested.error().Cause, ::testing::HasSubstr("authentication failed")) << i;
    EXPECT_TRUE(Eventually([&] { return UdpSocketsTo(rejecting.Node().ServerPort).empty(); })) << i;
  }
}

// The server may end an association; that relay ends alone, and the connection goes on with the others.
TEST(TuicNode, AServersDissociateEndsThatAssociationAlone) {
  const Certificate certificate;
  const TcpServer echo(TcpServer::Echo);
  const UdpEcho udpEcho;
  const NodeServer server(kNative, certificate, Fault::Dissociate);
  RunningProxy proxy(Through({server.Node()}, {certificate.Pem()}));
  Socket held = proxy.Connect(echo.Port(), "127.0.0.1");
  EXPECT_EQ(held.Exchange("x"), "x");
  const auto relaysOfUdp = [&] {
    return std::ranges::count(proxy->Connections().Open, Network::Udp,
                              [](const ConnectionInfo& each) { return each.Meta.Transport; });
  };

  SocksUdp association(proxy.Port());
  EXPECT_EQ(association.Ask("127.0.0.1", udpEcho.Port(), "ping"), "ping");
  EXPECT_TRUE(Eventually([&] { return relaysOfUdp() == 0; }));
  // The next datagram goes under a new association, on the same connection.
  EXPECT_EQ(association.Ask("127.0.0.1", udpEcho.Port(), "again"), "again");
  EXPECT_EQ(held.Exchange("y"), "y");
  EXPECT_EQ(UdpSocketsTo(server.Node().ServerPort).size(), 1u);
  EXPECT_EQ(proxy.Errors(), "");
}

// The second node resumes the session that the first made with the same server, and sends its relays' first
// bytes in early data, before the handshake that the token is exported from has completed.
// The 0-RTT packets among the QUIC packets of a datagram. Their type is not masked by header protection.
int zeroRttPackets(std::string_view datagram) {
  constexpr int kInitial = 0, kZeroRtt = 1, kRetry = 3;
  int count = 0;
  while (datagram.size() > 6 && (datagram[0] & 0x80)) {
    const int type = (datagram[0] >> 4) & 3;
    if (type == kRetry) break;
    size_t at = 5;  // The first byte and the version.
    for (int id = 0; id < 2 && at < datagram.size(); ++id) at += 1 + static_cast<uint8_t>(datagram[at]);
    const auto token = type == kInitial ? ReadVarint(datagram.substr(std::min(at, datagram.size())))
                                        : std::optional(std::pair<uint64_t, size_t>(0, 0));
    if (!token) break;
    at += token->second + token->first;
    const auto length = ReadVarint(datagram.substr(std::min(at, datagram.size())));
    if (!length) break;
    at += length->second + length->first;
    if (type == kZeroRtt) ++count;
    if (at >= datagram.size()) break;
    datagram.remove_prefix(at);
  }
  return count;
}

// The second node resumes the session of the first with the same server, and its relay goes before the
// handshake is over; the third, which does not ask for it, waits.
TEST(TuicNode, SendsEarlyDataWhenItMay) {
  const Certificate certificate;
  const TcpServer site(AnswerNoContent);
  const NodeServer server({.Type = "tuic", .Tag = "first", .Tuic = {.ZeroRtt = true}}, certificate);
  const UdpForwarder early(server.Node().ServerPort, zeroRttPackets);
  const UdpForwarder late(server.Node().ServerPort, zeroRttPackets);
  OutboundOptions second = server.Node();
  second.Tag = "second";
  second.ServerPort = early.Port();
  OutboundOptions third = server.Node();
  third.Tag = "third";
  third.ServerPort = late.Port();
  third.Tuic.ZeroRtt = false;
  RunningProxy proxy(Through({server.Node(), second, third}, {certificate.Pem()}));
  for (const char* tag : {"first", "second", "third"}) {
    EXPECT_TRUE(proxy->UrlTest(Patiently(), tag, UrlOf(site))) << tag;
  }
  EXPECT_GT(early.Tallied(), 0);
  EXPECT_EQ(late.Tallied(), 0);
  EXPECT_GT(late.FromClient(), 0);
}

TEST(TuicNode, AWrongIdOrPasswordGetsNowhere) {
  const Certificate certificate;
  const NodeServer server(kNative, certificate);
  const TcpServer site(AnswerNoContent);
  OutboundOptions wrongId = server.Node();
  wrongId.Tag = "wrong-id";
  wrongId.Uuid = "00000000-0000-4000-8000-000000000000";
  OutboundOptions wrongPassword = server.Node();
  wrongPassword.Tag = "wrong-password";
  wrongPassword.Password = "guess";
  RunningProxy proxy(Through({server.Node(), wrongId, wrongPassword}, {certificate.Pem()}));

  for (const char* tag : {"wrong-id", "wrong-password"}) {
    EXPECT_EQ(ErrorOf(proxy->UrlTest(Patiently(), tag, UrlOf(site))), "connection reset by peer") << tag;
  }
  EXPECT_TRUE(proxy->UrlTest(Patiently(), "native", UrlOf(site)));
}

TEST(TuicNode, TakesTheNodesTlsOptions) {
  const Certificate trusted;
  const Certificate untrusted;
  const TcpServer site(AnswerNoContent);
  const struct {
    const Certificate& Served;
    TlsOptions Tls;
    std::string Error;
  } cases[] = {
      {trusted, {.ServerName = "localhost", .NoServerName = true}, "(no error)"},
      {trusted, {.ServerName = "other.example"}, "tls handshake: bad certificate"},
      {untrusted, {.ServerName = "other.example", .Insecure = true}, "(no error)"},
  };
  for (const auto& [served, tls, error] : cases) {
    const NodeServer server(kNative, served);
    OutboundOptions node = server.Node();
    node.Tls = tls;
    RunningProxy proxy(Through({node}, {trusted.Pem()}));
    EXPECT_THAT(ErrorOf(proxy->UrlTest(Patiently(), "native", UrlOf(site))), ::testing::StartsWith(error))
        << tls.ServerName;
  }
}

// Each fault of a server fails only the relays of its own node, soon and in words that name it.
TEST(TuicNode, AFaultyServerFailsItsOwnRelaysOnly) {
  const Certificate certificate;
  const NodeServer healthy({.Type = "tuic"}, certificate);
  const TcpServer site(AnswerNoContent);
  const struct {
    Fault Kind;
    std::string Name;
    std::string Error;
  } faults[] = {
      {Fault::Mute, "mute", "i/o timeout"},
      {Fault::Stall, "stall", "i/o timeout"},
      {Fault::Reset, "reset", "connection reset by peer"},
      {Fault::Forge, "forge", "forged frame"},
  };
  std::vector<std::unique_ptr<NodeServer>> servers;
  std::vector<OutboundOptions> nodes = {healthy.Node()};
  std::map<std::string, std::string> errors;
  for (const auto& [fault, name, error] : faults) {
    for (OutboundOptions node : {kNative, kStreams}) {
      node.Tag += "-" + name;
      node.Tuic.RequestTimeoutMs = 1000;
      errors[node.Tag] = error;
      servers.push_back(std::make_unique<NodeServer>(node, certificate, fault));
      nodes.push_back(servers.back()->Node());
    }
  }
  RunningProxy proxy(Through(nodes, {certificate.Pem()}));

  for (const auto& [tag, error] : errors) {
    const Instant begun = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorOf(proxy->UrlTest(Context().WithTimeout(3s), tag, UrlOf(site))), error) << tag;
    // A handshake that never completes runs into the node's own request time-out.
    if (tag.ends_with("mute")) {
      EXPECT_LT(std::chrono::steady_clock::now() - begun, 2s) << tag;
    }
    EXPECT_TRUE(proxy->UrlTest(Patiently(), "node", UrlOf(site))) << tag;
  }
}

// A local client that closes its connection before the server has answered may only have finished sending,
// which is all that the core sees of it: the relay waits, through the probe that the request's time-out
// brings and the server answers, and ends only with the half-closed limit.
TEST(TuicNode, AClientsCloseLeavesItsRelayToTheHalfClosedLimitWhenTheServerStalls) {
  const Certificate certificate;
  OutboundOptions node = kNative;
  node.Tuic.RequestTimeoutMs = 200;
  const NodeServer stalled(node, certificate, Fault::Stall);
  constexpr Duration kHalfClosed = 3s;
  RunningProxy proxy(Through({stalled.Node()}, {certificate.Pem()}), {.Limits = {.HalfClosed = kHalfClosed}});
  for (const size_t sent : {0, 40}) {
    Instant closed;
    {
      Socket client = proxy.Connect(443, "site.example");
      if (sent > 0) client.Send(std::string(sent, 'g'));
      closed = std::chrono::steady_clock::now();
    }
    std::this_thread::sleep_for(kHalfClosed / 2);
    EXPECT_EQ(proxy->Connections().Open.size(), 1u) << sent;
    EXPECT_TRUE(Eventually([&] { return proxy->Connections().Open.empty(); }, 3 * kHalfClosed)) << sent;
    EXPECT_GE(std::chrono::steady_clock::now() - closed, kHalfClosed) << sent;
  }
  EXPECT_EQ(UdpSocketsTo(stalled.Node().ServerPort).size(), 1u);

  // A server that answers once the client has finished is still heard.
  const NodeServer answering(kNative, certificate);
  RunningProxy answered(Through({answering.Node()}, {certificate.Pem()}));
  const TcpServer listensFirst([](Socket& client) { client.Send("got " + client.ReceiveAll()); });
  Socket asking = answered.Connect(listensFirst.Port());
  asking.Send("it all");
  asking.FinishSending();
  EXPECT_EQ(asking.ReceiveAll(), "got it all");
}

// What the log's hooks read: the node's type, and the stage that failed.
TEST(TuicNode, FailuresNameTheirStage) {
  const Certificate certificate;
  const NodeServer mute({.Type = "tuic", .Tuic = {.RequestTimeoutMs = 500}}, certificate, Fault::Mute);
  OutboundOptions unknown = mute.Node();
  unknown.Server = "node.invalid";
  const uint16_t closed = FreePort();
  for (const auto& [node, reason] :
       {std::pair(mute.Node(), "i/o timeout"), {unknown, "lookup node.invalid: "}}) {
    RunningProxy proxy(Through({node}, {certificate.Pem()}));
    proxy.Connect(closed, "127.0.0.1").AwaitEnd();
    EXPECT_TRUE(proxy.Logs(fmt::format("connection to 127.0.0.1:{} through tuic[node]: {}", closed, reason)));
  }
}

size_t residentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}

// The sanitizers keep freed memory for a while, and shadow what is used, so that the process's size says
// nothing under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSizeTells = false;
#else
constexpr bool kSizeTells = true;
#endif

// A datagram may be dropped while the server floods the queues; the association must go on answering.
std::string askAgainAndAgain(SocksUdp& association, uint16_t port) {
  const timeval limit{.tv_sec = 2};
  ::setsockopt(association.Relay().Fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  for (int attempt = 1;; ++attempt) {
    try {
      return association.Ask("127.0.0.1", port, "ping");
    } catch (const std::runtime_error&) {
      if (attempt == 5) throw;
    }
  }
}

// The server sends 20 MB of packets that it never finishes in datagrams, then as many streams as it may open.
TEST(TuicNode, AFloodOfPacketsLeavesMemoryBoundedAndTheRelaysGoingOn) {
  const Certificate certificate;
  const TcpServer echo(TcpServer::Echo);
  const UdpEcho udpEcho;
  for (const OutboundOptions& mode : {kNative, kStreams}) {
    const NodeServer flooding(mode, certificate, Fault::Flood);
    RunningProxy proxy(Through({flooding.Node()}, {certificate.Pem()}));
    const size_t before = residentBytes();
    size_t most = before;
    Socket client = proxy.Connect(echo.Port(), "127.0.0.1");
    SocksUdp association(proxy.Port());
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(client.Exchange("x"), "x");
      EXPECT_EQ(askAgainAndAgain(association, udpEcho.Port()), "ping");
      most = std::max(most, residentBytes());
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(!kSizeTells || most - before < 16u << 20)
        << mode.Tag << ": " << (most - before) << " bytes more";
    EXPECT_EQ(proxy.Errors(), "");
  }
}

}  // namespace
}  // namespace fenwa::proxy
