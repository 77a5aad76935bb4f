#include <sys/socket.h>

#include <atomic>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "proxy/bytes/buffer_share.h"
#include "proxy/dns/transport.h"
#include "proxy/engine/runtime.h"
#include "proxy/outbound.h"
#include "proxy/transport/descriptor_share.h"
#include "running_proxy.h"
#include "support/child_process.h"

namespace fenwa::proxy {
namespace {

using namespace std::string_literals;
using ::testing::StartsWith;

constexpr std::string_view kEnd = "\r\n\r\n";
constexpr char kSite[] = "site.example";        // Reached through the node.
constexpr char kBackHome[] = "back-home.test";  // Looked up as 127.0.0.1.

// Stands for a node, which reaches sites of its own: whatever it is asked for, it connects to one server
// here.
struct Node final : Outbound {
  Node(const OutboundOptions& options, Runtime& runtime)
      : Outbound(options),
        direct(*runtime.FindOutbound("direct")),
        site(*Address::From("127.0.0.1", options.ServerPort)) {}
  Task<Result<StreamPtr>> Dial(Address) override { return direct.Dial(site); }
  Task<Result<PacketConnPtr>> DialPackets(Address) override { return direct.DialPackets(site); }
  Outbound& direct;
  Address site;
};

struct HomeDns final : DnsTransport {
  Task<Result<DnsReply>> Exchange(std::string name, uint16_t type) override {
    DnsReply reply;
    if (name == kBackHome && type == dnsmsg::kTypeA) reply.Answer.Addresses = {*IP::Parse("127.0.0.1")};
    co_return reply;
  }
};

// A shared inbound on loopback, whose clients come from other addresses of loopback as other computers would.
// Names are looked up in HomeDns, and kSite goes through the node to `nodeSite`; all else goes direct.
class Shared {
 public:
  explicit Shared(uint16_t nodeSite, Timeouts limits = {})
      : proxy_(document(nodeSite, port_),
               {.OutboundTypes = {{"node",
                                   [](const auto& options, auto& runtime) {
                                     return std::make_unique<Node>(options, runtime);
                                   }}},
                .DnsTypes = {{"home",
                              [](const auto&, const auto&) -> Result<std::unique_ptr<DnsTransport>> {
                                return std::make_unique<HomeDns>();
                              }}},
                .Limits = limits}) {}

  RunningProxy& operator*() { return proxy_; }
  RunningProxy* operator->() { return &proxy_; }

  // A client of the shared inbound.
  Socket From(std::string_view address) const { return Socket::TcpFrom(address, port_); }

  // The first answer to an HTTP request or a SOCKS5 one, which is empty when the connection was closed.
  std::string Answer(std::string_view from, std::string_view request) const {
    Socket client = From(from);
    client.Send(request);
    return request.starts_with('\5') ? client.Receive(4) : client.ReceiveThrough(kEnd);
  }

  // Asks for a tunnel to kSite; answers the first reply and the connection. A connection that is refused is
  // closed at once, which may reach the client as a reset.
  std::pair<std::string, Socket> Tunnel(std::string_view from) const {
    Socket client = From(from);
    std::string answer;
    try {
      client.Send(fmt::format("CONNECT {}:443 HTTP/1.1\r\n\r\n", kSite));
      answer = client.ReceiveSome();
    } catch (const std::system_error&) {
    }
    return {answer, std::move(client)};
  }

  uint16_t Port() const { return port_; }

 private:
  static Options document(uint16_t nodeSite, uint16_t port) {
    Options options = Through({kDirect, {.Type = "node", .Tag = "node", .ServerPort = nodeSite}});
    options.Route.Rules = {{.Domains = {kSite}, .Outbound = "node"}};
    options.Inbounds = {
        {.Type = "mixed", .Tag = "lan-in", .Listen = "127.0.0.1", .ListenPort = port, .Shared = true}};
    options.Dns = {.Servers = {{.Type = "home", .Tag = "home"}}, .Direct = "home"};
    return options;
  }

  uint16_t port_ = FreePort();
  RunningProxy proxy_;
};

std::string socks(std::string_view host, uint16_t port) {
  return "\5\1\0\5\1\0"s + SocksUdp::Wrap(host, port, "").substr(3);
}

std::string tunnelTo(std::string_view host, uint16_t port) {
  return fmt::format("CONNECT {}:{} HTTP/1.1\r\n\r\n", host, port);
}

size_t countOf(const std::string& text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(SharedInbound, ANeighbourReachesNothingOnThisComputer) {
  SKIP_UNLESS(EnterPrivateNetwork());
  RunToEnd({"ip", "link", "add", "own0", "type", "veth", "peer", "name", "own1"});
  RunToEnd({"ip", "address", "add", "192.0.2.7/24", "dev", "own0"});
  RunToEnd({"ip", "link", "set", "own0", "up"});
  std::atomic<int> reached = 0;
  const TcpServer site(  // On every address of this computer, as many servers listen.
      [&](Socket& client) {
        ++reached;
        AnswerNoContent(client);
      },
      "::");
  const uint16_t port = site.Port();
  Shared shared(port);

  std::vector<std::string> requests;
  for (const char* host :
       {"127.0.0.1", "127.0.0.2", "localhost", "LocalHost.", "printer.localhost", "127.1", "2130706433",
        "0x7f.1", "0177.0.0.1", "[::1]", "[::ffff:127.0.0.1]", "0.0.0.0", "0.1.2.3", "[::]", "192.0.2.7",
        "[::127.0.0.1]", "[64:ff9b::7f00:1]", "[::192.0.2.7]", "[64:ff9b::192.0.2.7]",
        // The local-use NAT64 prefix, with 127.0.0.1 where a /96, /64, /56 and /48 put it.
        "[64:ff9b:1::7f00:1]", "[64:ff9b:1:0:7f:0:100:0]", "[64:ff9b:1:7f:0:1::]", "[64:ff9b:1:7f00:0:100::]",
        "[64:ff9b:1:ab::192.0.2.7]",
        // The same where translators read it whatever bits 64 to 71 and the suffix hold: /64, /48 and /56,
        // 192.0.2.7 in a /64, a /96 whose bits 64 to 71 are set, and a /32 and a /40 under 64:ff9b::/32.
        "[64:ff9b:1:0:ff7f:0:100:0]", "[64:ff9b:1:7f00:ff00:1ab:cdef:1234]",
        "[64:ff9b:1:ab7f:8000:1:1234:5678]", "[64:ff9b:1:c:2c0:2:799:8877]", "[64:ff9b:0:0:ff00:0:7f00:1]",
        "[64:ff9b:7f00:1:ff00::1]", "[64:ff9b:127f:0:ff01:abcd::]", kBackHome}) {
    requests.push_back(tunnelTo(host, port));
    requests.push_back(fmt::format("GET http://{}:{}/ HTTP/1.1\r\n\r\n", host, port));
  }
  for (const char* host : {"127.0.0.1", "::1", "::ffff:127.0.0.1", "::127.0.0.1", "64:ff9b::c000:207",
                           "64:ff9b:1::c000:207", "192.0.2.7", "localhost", "127.1", "[::1]", kBackHome}) {
    requests.push_back(socks(host, port));
  }
  for (const std::string& request : requests) {
    const std::string refused = request.starts_with('\5') ? "\5\0\5\2"s : "HTTP/1.1 403"s;
    EXPECT_THAT(shared.Answer("127.0.0.2", request), StartsWith(refused)) << request;
  }
  EXPECT_EQ(reached, 0);
  EXPECT_EQ(countOf(shared->Warnings(), " from 127.0.0.2: refused: "), requests.size()) << shared->Warnings();
  EXPECT_EQ(shared->Errors(), "");

  SocksUdp association(shared.Port());
  association.Relay().Send(SocksUdp::Wrap("127.0.0.1", port, "datagram"));
  EXPECT_TRUE(Eventually([&] { return shared->Warnings().contains("packet connection to 127.0.0.1:"); }));

  // Other destinations are routed as before, and this computer's own clients reach it as before.
  EXPECT_THAT(shared.Answer("127.0.0.2", tunnelTo(kSite, 443)), StartsWith("HTTP/1.1 200"));
  Socket local = Socket::Tcp(shared->Port());
  local.Send(fmt::format("GET http://{}:{}/ HTTP/1.1\r\n\r\n", kBackHome, port));
  EXPECT_THAT(local.ReceiveThrough(kEnd), StartsWith("HTTP/1.1 204"));
}

TEST(SharedInbound, AnAddressIsThisComputersFromTheMomentItIsAdded) {
  SKIP_UNLESS(EnterPrivateNetwork());
  RunToEnd({"ip", "link", "add", "own0", "type", "veth", "peer", "name", "own1"});
  RunToEnd({"ip", "link", "set", "own0", "up"});
  std::atomic<int> reached = 0;
  const TcpServer site(
      [&](Socket& client) {
        ++reached;
        AnswerNoContent(client);
      },
      "::");
  Shared shared(site.Port());
  const auto ask = [&](std::string_view host) {
    return shared.Answer("127.0.0.2", fmt::format("GET http://{}:{}/ HTTP/1.1\r\n\r\n", host, site.Port()));
  };

  // Asked just before, so that the addresses have just been read; until an address is added, nothing leads
  // there.
  for (int round = 0; round < 3; ++round) {
    EXPECT_THAT(ask("192.0.2.9"), StartsWith("HTTP/1.1 502"));
    EXPECT_THAT(ask("[64:ff9b:1::c000:209]"), StartsWith("HTTP/1.1 502"));
    // Forms with bits 64 to 71 and a suffix set, in a /64 and a /32.
    EXPECT_THAT(ask("[64:ff9b:1:0:ffc0:2:9ab:cdef]"), StartsWith("HTTP/1.1 502"));
    EXPECT_THAT(ask("[64:ff9b:c000:209:ff00:0:900:1]"), StartsWith("HTTP/1.1 502"));
    RunToEnd({"ip", "address", "add", "192.0.2.9/24", "dev", "own0"});
    RunToEnd({"ip", "address", "add", "2001:db8::9/64", "dev", "own0", "nodad"});
    EXPECT_THAT(ask("192.0.2.9"), StartsWith("HTTP/1.1 403"));
    EXPECT_THAT(ask("[2001:db8::9]"), StartsWith("HTTP/1.1 403"));
    EXPECT_THAT(ask("[64:ff9b::c000:209]"), StartsWith("HTTP/1.1 403"));
    EXPECT_THAT(ask("[64:ff9b:1::c000:209]"), StartsWith("HTTP/1.1 403"));
    EXPECT_THAT(ask("[64:ff9b:1:0:ffc0:2:9ab:cdef]"), StartsWith("HTTP/1.1 403"));
    EXPECT_THAT(ask("[64:ff9b:c000:209:ff00:0:900:1]"), StartsWith("HTTP/1.1 403"));
    RunToEnd({"ip", "address", "del", "192.0.2.9/24", "dev", "own0"});
    RunToEnd({"ip", "address", "del", "2001:db8::9/64", "dev", "own0"});
    EXPECT_THAT(ask("192.0.2.9"), StartsWith("HTTP/1.1 502")) << "and no longer once it is gone";
  }
  EXPECT_EQ(reached, 0);
}

// A device's host that holds what could mislead a reader is refused before anything is dialled, over HTTP and
// SOCKS5, and nothing of it reaches the connection list or the log. An IDN in Unicode goes on as its
// A-labels.
TEST(SharedInbound, AHostThatIsNoNameIsRefusedAndKeptNowhere) {
  std::atomic<int> reached = 0;
  const TcpServer site([&](Socket& client) {
    ++reached;
    AnswerNoContent(client);
  });
  Shared shared(site.Port());
  for (const std::string& host : {"site\xE2\x80\xAEmoc.example"s,
                                  "a\xE2\x80\xA8"
                                  "b.example"s,
                                  "a\xC2\x9B"
                                  "b.example"s,
                                  "pay\xE2\x80\x8Bpal.example"s}) {
    EXPECT_THAT(shared.Answer("127.0.0.2", tunnelTo(host, 443)), StartsWith("HTTP/1.1 400")) << host;
    EXPECT_THAT(shared.Answer("127.0.0.2", fmt::format("GET http://{}/ HTTP/1.1\r\n\r\n", host)),
                StartsWith("HTTP/1.1 400"))
        << host;
    EXPECT_EQ(shared.Answer("127.0.0.2", socks(host, 443)), "\5\0\5\1"s) << host;
  }
  EXPECT_EQ(shared.Answer("127.0.0.2", socks("b\xC3\xBC"
                                             "cher.example",
                                             443)),
            "\5\0\5\4"s);
  ASSERT_TRUE(Eventually([&] { return (*shared)->Connections().Closed.size() == 1; }));
  EXPECT_EQ((*shared)->Connections().Closed.at(0).Meta.Destination.Name, "xn--bcher-kva.example");
  EXPECT_EQ(
      shared->Errors(),
      "connection to xn--bcher-kva.example:443 through direct[direct]: lookup xn--bcher-kva.example: no "
      "such host\n");
  EXPECT_EQ(shared->Warnings(), "");
  EXPECT_EQ(reached, 0);
}

TEST(SharedInbound, ANeighbourHoldsOnlySoManyConnections) {
  const uint16_t silentPort = FreePort();
  const UniqueFd silent = BoundSocket(SOCK_STREAM, "127.0.0.1", silentPort);  // Connects, and never answers.
  const TcpServer echo(TcpServer::Echo);
  Shared shared(silentPort, {.NeighbourConnections = 3});
  std::vector<Socket> held;
  for (int count = 0; count < 3; ++count) {
    auto [answer, client] = shared.Tunnel("127.0.0.2");
    ASSERT_THAT(answer, StartsWith("HTTP/1.1 200"));
    held.push_back(std::move(client));
  }
  EXPECT_EQ(shared.Tunnel("127.0.0.2").first, "");
  EXPECT_EQ(shared.Tunnel("127.0.0.2").first, "");
  EXPECT_THAT(shared.Tunnel("127.0.0.3").first, StartsWith("HTTP/1.1 200"));
  EXPECT_EQ(shared->Connect(echo.Port()).Exchange("local"), "local");
  EXPECT_EQ(countOf(shared->Warnings(), "127.0.0.2 has 3 connections open"), 1u) << shared->Warnings();

  held.front().Reset();
  EXPECT_TRUE(Eventually([&] { return shared.Tunnel("127.0.0.2").first.starts_with("HTTP/1.1 200"); }));
}

TEST(SharedInbound, AFloodFromTheNetworkLeavesThisComputerItsShare) {
  const uint16_t silentPort = FreePort();
  const UniqueFd silent = BoundSocket(SOCK_STREAM, "127.0.0.1", silentPort);
  const TcpServer echo(TcpServer::Echo);
  const DescriptorLimit limit(1024);
  Shared shared(silentPort);

  // Many neighbours, or one that opens more than its share; each connection costs this process three
  // descriptors: the neighbour's, the one that the proxy accepted, the one that it dialled.
  const std::vector<std::pair<int, int>> floods = {{12, 100}, {1, 1100}};
  for (const auto& [neighbours, each] : floods) {
    std::vector<Socket> held;
    for (int connection = 0; connection < each; ++connection) {
      for (int neighbour = 0; neighbour < neighbours; ++neighbour) {
        auto [answer, client] = shared.Tunnel(fmt::format("127.0.0.{}", 2 + neighbour));
        if (answer.starts_with("HTTP/1.1 200")) held.push_back(std::move(client));
      }
    }
    // Half of the descriptors, two for each connection.
    EXPECT_GT(held.size(), 200u) << neighbours;
    EXPECT_LE(held.size(), 256u) << neighbours;
    EXPECT_LE(DescriptorClaim::Held(Clients::Neighbours), 512);

    EXPECT_EQ(shared->Connect(echo.Port()).Exchange("mixed port"), "mixed port");
    Socket own(Must((*shared)->Dial(Patiently(), "direct", {"127.0.0.1", echo.Port()})));
    EXPECT_EQ(own.Exchange("own request"), "own request");
    EXPECT_EQ(Socket::Tcp(echo.Port()).Exchange("control"), "control");

    // Ended at both ends: one that the neighbour merely finishes holds its descriptors until the server does.
    for (Socket& client : held) client.Reset();
    EXPECT_TRUE(Eventually([] { return DescriptorClaim::Held(Clients::Neighbours) == 0; })) << neighbours;
  }
}

// Downloads whose devices stop reading: once the network's share of buffers is full, the proxy reads crumbs
// for them, and what they send waits in the system's buffers. The user's own are served as before, and a
// device that reads again gets its bytes.
TEST(SharedInbound, TheNetworksStalledDownloadsHoldNoMoreThanItsShareOfBuffers) {
  constexpr size_t kBound = 1 << 20;
  // A few crumbs for each, and what reads that passed at once on the several loops may add.
  constexpr size_t kSlack = 2 << 20;
  StalledDownloads downloads;
  Shared shared(downloads.Port(), {.SharedBuffers = kBound});
  for (int i = 0; i < 200; ++i)
    downloads.Stall(shared.From(fmt::format("127.0.0.{}", 2 + i % 10)), i % 2, kSite);
  EXPECT_TRUE(downloads.Settle());
  const BufferShare& share = BuffersOf(Clients::Neighbours);
  EXPECT_GE(share.Held(), kBound) << "the share is full";
  EXPECT_LE(downloads.Most(), kBound + kSlack) << "at most, of " << downloads.Sent() << " bytes sent";

  EXPECT_EQ(downloads.Stalled()[1].Receive(4 << 20).size(), size_t{4} << 20) << "a device that reads again";
  Socket own = shared->Connect(downloads.Port(), "127.0.0.1");
  own.Send("GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(own.Receive(64 << 20).size(), size_t{64} << 20) << "the user's own";
  EXPECT_LE(downloads.Most(), kBound + kSlack);
  for (Socket& device : downloads.Stalled()) device.Reset();
  EXPECT_TRUE(Eventually([&] { return share.Held() == 0; })) << share.Held();
}

}  // namespace
}  // namespace fenwa::proxy
