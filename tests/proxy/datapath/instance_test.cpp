#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "base/channel.h"
#include "base/defer.h"
#include "proxy/bytes/buffer_share.h"
#include "proxy/engine/runtime.h"
#include "proxy/outbound.h"
#include "proxy/transport/descriptor_share.h"
#include "running_proxy.h"
#include "support/child_process.h"

namespace fenwa::proxy {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const OutboundOptions kBlock = {.Type = "block", .Tag = "block"};

TEST(Instance, RefusesADocumentThatCouldNotWork) {
  const auto node = [](std::string type, auto change) {
    OutboundOptions options{.Type = type, .Tag = "x", .Server = "node.example", .ServerPort = 443};
    change(options);
    return options;
  };
  const std::pair<OutboundOptions, std::string> cases[] = {
      {{.Type = "carrier-pigeon", .Tag = "x"}, "unknown type"},
      {kDirect, "duplicate outbound direct"},
      {{.Type = "selector", .Tag = "x"}, "no members"},
      {{.Type = "selector", .Tag = "x", .Members = {"gone"}}, "unknown outbound gone"},
      {node("socks", [](auto& o) { o.Detour = "x"; }), "leads back to itself"},
      {node("socks", [](auto& o) { o.ServerPort = 65536; }), "bad server address"},
      {node("socks", [](auto& o) { o.Password.resize(256); }), "too long"},
      {node("shadowsocks", [](auto& o) { o.Method = "rc4-md5"; }), "unknown method"},
      {node("vless", [](auto& o) { o.Uuid = "1234"; }), "bad user id"},
      {node("tuic", [](auto& o) { o.Uuid = "1234"; }), "bad user id"},
      {node("tuic",
            [](auto& o) {
              o.Uuid = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
              o.Tuic.UdpRelayMode = "tcp";
            }),
       "unknown udp relay mode"},
      {node("trojan", [](auto& o) { o.Transport = {.Type = "grpc"}; }), "unknown transport"},
      {node("trojan", [](auto& o) { o.Transport = {.Type = "ws", .Headers = {{"A", "b\r\nC: d"}}}; }),
       "bad WebSocket"},
  };
  for (const auto& [outbound, error] : cases) {
    EXPECT_THAT(ErrorOf(Instance::Create(Through({kDirect, outbound}), {})), HasSubstr(error));
  }
}

TEST(Instance, OpensAllInboundsOrNone) {
  const TcpServer occupant(TcpServer::Echo);
  const uint16_t free = FreePort();
  Options options = Through();
  options.Inbounds = {{.Type = "mixed", .Tag = "a", .Listen = "127.0.0.1", .ListenPort = free},
                      {.Type = "mixed", .Tag = "b", .Listen = "127.0.0.1", .ListenPort = occupant.Port()}};
  const auto instance = Must(Instance::Create(options, {}));
  EXPECT_THAT(ErrorOf(instance->Start()), HasSubstr("address already in use"));
  EXPECT_FALSE(Listening(free));
}

TEST(Instance, CloseEndsEverySocketAndEveryCall) {
  const uint16_t deafPort = FreePort();
  const UniqueFd deaf = BoundSocket(SOCK_STREAM, "127.0.0.1", deafPort);
  const size_t before = OpenDescriptors();
  {
    RunningProxy proxy;
    Channel<bool> asked;
    const TcpServer silent([&](Socket& client) {
      asked.Send(true);
      client.AwaitEnd();
    });
    const UdpEcho echo;
    Socket tunnel = proxy.Connect(deafPort);
    Socket bridged(Must(proxy->Dial(Patiently(), "direct", {"localhost", deafPort})));
    SocksUdp association(proxy.Port());
    association.Ask("127.0.0.1", echo.Port(), "ping");
    auto testing =
        std::async(std::launch::async, [&] { return proxy->UrlTest({}, "direct", UrlOf(silent)); });
    asked.Receive(Patiently());

    proxy->Close();
    EXPECT_EQ(ErrorOf(testing.get()), "the engine is closed");
    tunnel.AwaitEnd();
    bridged.AwaitEnd();
    EXPECT_FALSE(Listening(proxy.Port()));
    EXPECT_FALSE(proxy->HasOutbound("direct"));
    EXPECT_EQ(ErrorOf(proxy->Dial({}, "direct", {"localhost", deafPort})), "the engine is closed");
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(Instance, ACallEndsWithItsContextAndTakesItsConnectionAlong) {
  RunningProxy proxy;
  CancelSource cancel;
  Channel<bool> ended;
  const TcpServer silent([&](Socket& client) {
    cancel.Cancel();
    ended.Send(client.AwaitEnd());
  });
  EXPECT_EQ(ErrorOf(proxy->UrlTest(cancel.Ctx(), "direct", UrlOf(silent))), "context canceled");
  EXPECT_TRUE(ended.Receive(Patiently()).has_value());
  EXPECT_EQ(ErrorOf(proxy->UrlTest(Context().WithTimeout(50ms), "direct", UrlOf(silent))), "i/o timeout");
}

TEST(Instance, DialsThroughARegisteredTypeWithoutTracking) {
  struct Redirect final : Outbound {
    Redirect(const OutboundOptions& options, Runtime& runtime)
        : Outbound(options), inner(*runtime.FindOutbound(options.Detour)), port(options.ServerPort) {}
    Task<Result<StreamPtr>> Dial(Address) override { return inner.Dial(*Address::From("localhost", port)); }
    Task<Result<PacketConnPtr>> DialPackets(Address to) override { return inner.DialPackets(to); }
    Outbound& inner;
    uint16_t port;
  };
  const TcpServer echo(TcpServer::Echo);
  const OutboundFactory factory = [](const auto& options, auto& runtime) {
    return std::make_unique<Redirect>(options, runtime);
  };
  RunningProxy proxy(
      Through({{.Type = "redirect", .Tag = "own", .ServerPort = echo.Port(), .Detour = "direct"}, kDirect}),
      {.OutboundTypes = {{"redirect", factory}}});

  Socket socket(Must(proxy->Dial(Patiently(), "own", {"panel.example", 443})));
  EXPECT_EQ(socket.Exchange("request"), "request");
  EXPECT_THAT(proxy->Connections().Open, ::testing::IsEmpty());
  EXPECT_EQ(ErrorOf(proxy->Dial(Patiently(), "gone", {"panel.example", 443})), "no outbound gone");
}

TEST(Groups, ASelectorSwitchesNewConnectionsOnly) {
  RunningProxy proxy(
      Through({{.Type = "selector", .Tag = "pick", .Members = {"block", "direct"}, .Default = "direct"},
               kDirect,
               kBlock}));
  const TcpServer echo(TcpServer::Echo);
  Socket open = proxy.Connect(echo.Port());

  EXPECT_FALSE(proxy->Select("pick", "pick"));
  EXPECT_FALSE(proxy->Select("direct", "block"));
  EXPECT_EQ(proxy->Current("pick"), "direct");
  EXPECT_EQ(proxy->Current("direct"), std::nullopt);
  EXPECT_TRUE(proxy->Select("pick", "block"));
  EXPECT_THROW(proxy.Connect(echo.Port()), std::runtime_error);
  EXPECT_EQ(open.Exchange("unmoved"), "unmoved");
}

TEST(Groups, AUrlTestGroupMovesToAMemberThatAnswers) {
  const TcpServer page(AnswerNoContent);
  const TcpServer echo(TcpServer::Echo);
  RunningProxy proxy(
      Through({{.Type = "urltest", .Tag = "auto", .Members = {"dead", "direct"}, .Url = UrlOf(page)},
               {.Type = "socks", .Tag = "dead", .Server = "127.0.0.1", .ServerPort = FreePort()},
               kDirect}));
  EXPECT_THROW(proxy.Connect(echo.Port()), std::runtime_error);
  EXPECT_TRUE(Eventually([&] { return proxy->Current("auto") == "direct"; }));
  EXPECT_EQ(proxy.Connect(echo.Port()).Exchange("alive"), "alive");
}

TEST(Tracker, DescribesCountsAndClosesConnections) {
  Options options = Through({{.Type = "selector", .Tag = "pick", .Members = {"direct"}}, kDirect});
  options.Route.FindProcess = true;
  RunningProxy proxy(options);
  const TcpServer server([](Socket& client) {
    client.ReceiveThrough("\r\n\r\n");
    client.Send("12345");
    TcpServer::Echo(client);
  });
  const std::string request = "GET / HTTP/1.1\r\nHost: site.example\r\n\r\n";
  Socket first = proxy.Connect(server.Port());
  Socket second = proxy.Connect(server.Port());
  for (Socket* client : {&first, &second}) {
    client->Send(request);
    client->Receive(5);
  }

  ASSERT_TRUE(Eventually([&] { return !proxy->Connections().Open.at(0).ProcessPath.empty(); }));
  const ConnectionInfo info = proxy->Connections().Open.at(0);
  EXPECT_EQ(info.ProcessPath, std::filesystem::read_symlink("/proc/self/exe"));
  EXPECT_THAT(info.Id,
              ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  EXPECT_EQ(info.Meta.Domain, "localhost");
  EXPECT_EQ(info.Meta.Protocol, "http");
  EXPECT_THAT(info.Chain, ElementsAre("pick", "direct"));
  EXPECT_EQ(info.Outbound, "direct");
  EXPECT_EQ(info.Bytes.Up, std::ssize(request));
  EXPECT_EQ(info.Bytes.Down, 5);

  proxy->CloseConnection("not an id");
  proxy->CloseConnection(info.Id);
  first.AwaitEnd();
  EXPECT_EQ(second.Exchange("!"), "!");
  EXPECT_EQ(proxy->Connections().Closed.at(0).Id, info.Id);
  proxy->CloseConnections();
  second.AwaitEnd();
  EXPECT_EQ(proxy->Connections().Closed.size(), 2u);
  EXPECT_EQ(proxy->TotalTraffic().Up, 2 * std::ssize(request) + 1);
  EXPECT_EQ(proxy->TotalTraffic().Down, 11);
}

// Programs that each open one connection and close it soon after, all at once, as a page's do: each is
// named in the list, which keeps them once they are closed.
TEST(Tracker, NamesTheProgramOfEachOfManyShortConnectionsOpenedAtOnce) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "unoptimised and under a sanitizer, a search of the processes takes longer than these "
                  "connections live";
#endif
  constexpr int kPrograms = 50;
  Options options = Through({kDirect});
  options.Route.FindProcess = true;
  RunningProxy proxy(options);
  const TcpServer echo(TcpServer::Echo);
  const std::string shell = std::filesystem::canonical("/bin/bash");
  // The shell holds its connection itself, 150 ms from its opening, and closes it as it exits.
  const std::string script = fmt::format(
      "exec 3<>/dev/tcp/127.0.0.1/{}; printf 'CONNECT 127.0.0.1:{} HTTP/1.1\r\n\r\n' >&3; "
      "read -r -t 0.15 -N 65536 <&3",
      proxy.Port(), echo.Port());
  std::deque<ChildProcess> programs;
  for (int i = 0; i < kPrograms; ++i) programs.emplace_back(std::vector<std::string>{shell, "-c", script});
  for (ChildProcess& program : programs) ASSERT_TRUE(program.Wait()) << program.Output();

  ASSERT_TRUE(Eventually([&] { return proxy->Connections().Closed.size() == kPrograms; }));
  const ConnectionLists lists = proxy->Connections();
  EXPECT_EQ(std::ranges::count(lists.Closed, shell, &ConnectionInfo::ProcessPath), kPrograms);
}

// The far end keeps its side open and answers late: the connection stays open, and carries the answer, but it
// is known that its client has finished.
TEST(Tracker, NotesThatAClientHasFinishedWhileTheFarEndStillSends) {
  RunningProxy proxy;
  std::promise<void> answer, end;
  const TcpServer server(
      [answered = answer.get_future().share(), ended = end.get_future().share()](Socket& client) {
        client.ReceiveAll();
        answered.wait();
        client.Send("late");
        ended.wait();
      });
  bool answering = false;
  const Defer release([&] {
    if (!answering) answer.set_value();
    end.set_value();
  });
  Socket first = proxy.Connect(server.Port());
  Socket second = proxy.Connect(server.Port());
  first.Send("question");
  ASSERT_TRUE(Eventually([&] { return proxy->Connections().Open.size() == 2; }));
  first.FinishSending();

  const auto finished = [&] {
    return std::ranges::count_if(proxy->Connections().Open, &ConnectionInfo::ClientFinished) == 1;
  };
  const bool noted = Eventually(finished);
  answer.set_value();
  answering = true;
  ASSERT_TRUE(noted);
  const std::vector<ConnectionInfo> open = proxy->Connections().Open;
  EXPECT_EQ(std::ranges::find_if(open, &ConnectionInfo::ClientFinished)->Bytes.Up, 8);
  EXPECT_EQ(first.Receive(4), "late");
  EXPECT_EQ(proxy->Connections().Open.size(), 2u);
  EXPECT_TRUE(proxy->Connections().Closed.empty());
}

TEST(Dispatcher, AnotherUsersConnectionsGoOutDirectlyAndUnrecorded) {
  SKIP_UNLESS(RequireRoot());
  constexpr uid_t kOther = 4002;
  Options options = Through({kBlock, kDirect});
  options.Route.User = ::getuid();
  options.Route.FindProcess = true;
  RunningProxy proxy(options);
  const TcpServer echo(TcpServer::Echo);
  const TcpServer page(AnswerNoContent);
  const UdpEcho datagrams;

  EXPECT_THROW(proxy.Connect(echo.Port()), std::runtime_error) << "the user's own follow the rules";
  Socket socks = AsUser<Socket>(kOther, [&] { return proxy.Connect(echo.Port()); });
  EXPECT_EQ(socks.Exchange("socks"), "socks");
  Socket tunnel = AsUser<Socket>(kOther, [&] { return Socket::Tcp(proxy.Port()); });
  tunnel.Send(fmt::format("CONNECT localhost:{} HTTP/1.1\r\n\r\n", echo.Port()));
  EXPECT_THAT(tunnel.ReceiveThrough("\r\n\r\n"), ::testing::StartsWith("HTTP/1.1 200"));
  EXPECT_EQ(tunnel.Exchange("tunnel"), "tunnel");
  Socket plain = AsUser<Socket>(kOther, [&] { return Socket::Tcp(proxy.Port()); });
  plain.Send(fmt::format("GET http://127.0.0.1:{}/ HTTP/1.1\r\nHost: x\r\n\r\n", page.Port()));
  EXPECT_THAT(plain.ReceiveThrough("\r\n\r\n"), ::testing::StartsWith("HTTP/1.1 204"));
  SocksUdp udp = AsUser<SocksUdp>(kOther, [&] { return SocksUdp(proxy.Port()); });
  EXPECT_EQ(udp.Ask("127.0.0.1", datagrams.Port(), "udp"), "udp");

  const ConnectionLists lists = proxy->Connections();
  EXPECT_THAT(lists.Open, ::testing::IsEmpty());
  ASSERT_EQ(lists.Closed.size(), 1u);
  EXPECT_EQ(lists.Closed[0].Outbound, "block");
  EXPECT_EQ(proxy->TotalTraffic().Up + proxy->TotalTraffic().Down, 0);
  EXPECT_EQ(proxy.Errors(), "") << "nor a line in the log";
}

// The reply to a request for a tunnel; empty when the connection was closed.
std::string tunnel(Socket& client, uint16_t port) {
  try {
    client.Send(fmt::format("CONNECT 127.0.0.1:{} HTTP/1.1\r\n\r\n", port));
    return client.ReceiveSome();
  } catch (const std::system_error&) {  // A refused connection may end in a reset.
    return {};
  }
}

TEST(Dispatcher, AConnectionFromThisComputerWhoseSocketHasGoneIsCarriedForNoOne) {
  SKIP_UNLESS(RequireRoot());
  constexpr uid_t kOther = 4002;
  Options options = Through({kBlock, kDirect});
  options.Route.User = ::getuid();
  // The system is asked only once the doomed sockets are gone, however the threads run: a connection is
  // asked about as soon as it has been accepted, and would be known by its answer.
  std::mutex mutex;
  std::condition_variable changed;
  bool gone = false;
  Environment environment{.Owner = [&](platform::Transport transport, const IP& address, uint16_t port,
                                       const IP& peer, uint16_t peerPort) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return gone; });
    lock.unlock();
    return platform::ConnectionUser(transport, address, port, peer, peerPort);
  }};
  RunningProxy proxy(options, std::move(environment));
  const uint16_t datagramPort = FreePort();
  Socket datagrams(BoundSocket(SOCK_DGRAM, "127.0.0.1", datagramPort));
  std::atomic<int> reached = 0;
  const TcpServer server([&](Socket& client) {
    ++reached;
    TcpServer::Echo(client);
  });

  // Gone before the proxy can ask whose it was: a datagram's socket closed right after sending, and a
  // connection reset right after its request. Through the user's node they could be another user's, and
  // straight out they could be the user's own.
  SocksUdp udp = AsUser<SocksUdp>(kOther, [&] { return SocksUdp(proxy.Port()); });
  Socket reset = AsUser<Socket>(kOther, [&] { return Socket::Tcp(proxy.Port()); });
  udp.Relay().Send(SocksUdp::Wrap("127.0.0.1", datagramPort, "last words"));
  {
    const Socket closed = std::move(udp.Relay());
  }
  reset.Send(fmt::format("CONNECT 127.0.0.1:{} HTTP/1.1\r\n\r\n", server.Port()));
  reset.Reset();
  {
    const std::lock_guard lock(mutex);
    gone = true;
  }
  changed.notify_all();

  // Then the same user's, whose sockets are there, go out directly.
  Socket tcp = AsUser<Socket>(kOther, [&] { return Socket::Tcp(proxy.Port()); });
  EXPECT_THAT(tunnel(tcp, server.Port()), ::testing::StartsWith("HTTP/1.1 200"));
  EXPECT_EQ(tcp.Exchange("alive"), "alive");
  EXPECT_EQ(reached, 1);
  SocksUdp live = AsUser<SocksUdp>(kOther, [&] { return SocksUdp(proxy.Port()); });
  live.Relay().Send(SocksUdp::Wrap("127.0.0.1", datagramPort, "alive"));
  EXPECT_EQ(datagrams.ReceiveSome(), "alive");

  EXPECT_TRUE(proxy->Connections().Open.empty());
  EXPECT_TRUE(proxy->Connections().Closed.empty()) << "none went through the user's rules";
  EXPECT_EQ(proxy->TotalTraffic().Up, 0);
  EXPECT_EQ(proxy.Errors(), "");
}

// Whether silent, between requests or holding an association: the user's own once they are known to be
// the user's, another user's until they close.
TEST(Dispatcher, CountsConnectionsInTheOtherUsersShareFromTheirAcceptUntilTheyAreTheUsers) {
  SKIP_UNLESS(RequireRoot());
  constexpr uid_t kOther = 4002;
  Options options = Through();
  options.Route.User = ::getuid();
  RunningProxy proxy(options);
  const TcpServer page(AnswerNoContent);
  const auto keptAlive = [&] {
    Socket client = Socket::Tcp(proxy.Port());
    client.Send(fmt::format("GET {} HTTP/1.1\r\nHost: x\r\n\r\n", UrlOf(page)));
    EXPECT_THAT(client.ReceiveThrough("\r\n\r\n"), ::testing::StartsWith("HTTP/1.1 204"));
    return client;
  };
  const auto counted = [](int connections) {
    return Eventually([&] { return DescriptorClaim::Held(Clients::OtherUsers) == connections * 2; });
  };

  // Each has been accepted by the time it is answered.
  const SocksUdp association(proxy.Port());
  const Socket between = keptAlive();
  EXPECT_TRUE(counted(0));
  {
    const SocksUdp othersAssociation = AsUser<SocksUdp>(kOther, [&] { return SocksUdp(proxy.Port()); });
    const Socket othersBetween = AsUser<Socket>(kOther, keptAlive);
    const Socket othersSilent = AsUser<Socket>(kOther, [&] { return Socket::Tcp(proxy.Port()); });
    EXPECT_TRUE(counted(3));
  }
  EXPECT_TRUE(counted(0));
}

TEST(Dispatcher, AnotherUsersFloodLeavesTheUserTheirConnections) {
  SKIP_UNLESS(RequireRoot());
  constexpr uid_t kOther = 4002;
  const uint16_t silentPort = FreePort();
  const UniqueFd silent = BoundSocket(SOCK_STREAM, "127.0.0.1", silentPort);  // Connects, and never answers.
  const TcpServer echo(TcpServer::Echo);
  const DescriptorLimit limit(512);
  Options options = Through();
  options.Route.User = ::getuid();
  RunningProxy proxy(options);

  // Each costs this process three descriptors: the other user's, the one that the proxy accepted, the one
  // that it dialled.
  std::vector<Socket> flood;
  for (int refused = 0; refused < 3;) {
    Socket client = AsUser<Socket>(kOther, [&] { return Socket::Tcp(proxy.Port()); });
    if (tunnel(client, silentPort).starts_with("HTTP/1.1 200")) {
      flood.push_back(std::move(client));
    } else {
      ++refused;
    }
    ASSERT_LT(flood.size(), 512u);
  }
  // A quarter of the descriptors, two for each connection.
  EXPECT_GT(flood.size(), 40u);
  EXPECT_LE(flood.size(), 64u);

  Socket own = Socket::Tcp(proxy.Port());
  EXPECT_THAT(tunnel(own, echo.Port()), ::testing::StartsWith("HTTP/1.1 200"));
  EXPECT_EQ(own.Exchange("own"), "own");
  EXPECT_EQ(proxy.Connect(echo.Port()).Exchange("and more"), "and more");
  for (Socket& client : flood) client.Reset();
  EXPECT_TRUE(Eventually([] { return DescriptorClaim::Held(Clients::OtherUsers) == 0; }));
}

// However many addresses of loopback another user's connections come from, they are this computer's: on the
// shared port too they count in the other users' share, never in that of other computers.
TEST(Dispatcher, ConnectionsFromThisComputerToASharedPortAreThisComputers) {
  SKIP_UNLESS(RequireRoot());
  constexpr uid_t kOther = 4002;
  const TcpServer echo(TcpServer::Echo);
  const DescriptorLimit limit(512);
  const uint16_t shared = FreePort();
  Options options = Through();
  options.Route.User = ::getuid();
  options.Inbounds = {
      {.Type = "mixed", .Tag = "lan-in", .Listen = "127.0.0.1", .ListenPort = shared, .Shared = true}};
  RunningProxy proxy(options);
  const auto from = [&](std::string_view address) { return Socket::TcpFrom(address, shared); };

  // Silent, each from an address of its own, as many as the other users' quarter holds and more.
  std::vector<Socket> flood;
  for (int i = 0; i < 200; ++i)
    flood.push_back(
        AsUser<Socket>(kOther, [&] { return from(fmt::format("127.0.{}.{}", i / 250, 2 + i % 250)); }));
  EXPECT_TRUE(Eventually([] { return DescriptorClaim::Held(Clients::OtherUsers) == 512 / 4; }))
      << DescriptorClaim::Held(Clients::OtherUsers);
  EXPECT_EQ(DescriptorClaim::Held(Clients::Neighbours), 0);

  // The user's own, from yet another address, is served once it is known to be the user's, as the network's
  // clients are: nothing on this computer is reached through the shared port. The flood has taken nothing
  // from the user's own port either.
  Socket own = from("127.0.1.7");
  EXPECT_THAT(tunnel(own, echo.Port()), ::testing::StartsWith("HTTP/1.1 403"));
  EXPECT_EQ(proxy.Connect(echo.Port()).Exchange("own"), "own");
  EXPECT_EQ(DescriptorClaim::Held(Clients::OtherUsers), 512 / 4);
  EXPECT_EQ(DescriptorClaim::Held(Clients::Neighbours), 0);
  for (Socket& client : flood) client.Reset();
  EXPECT_TRUE(Eventually([] { return DescriptorClaim::Held(Clients::OtherUsers) == 0; }));
}

// Another user's downloads that stall, through the mixed port: as with the network's, the proxy reads crumbs
// for them once the other users' share of buffers is full, and the user's own download goes on as before.
TEST(Dispatcher, AnotherUsersStalledDownloadsHoldNoMoreThanTheirShareOfBuffers) {
  SKIP_UNLESS(RequireRoot());
  constexpr uid_t kOther = 4002;
  constexpr size_t kBound = 1 << 20;
  constexpr size_t kSlack = 2 << 20;
  StalledDownloads downloads;
  Options options = Through();
  options.Route.User = ::getuid();
  RunningProxy proxy(options, {.Limits = {.SharedBuffers = kBound}});
  const std::string site = fmt::format("127.0.0.1:{}", downloads.Port());
  for (int i = 0; i < 100; ++i)
    downloads.Stall(AsUser<Socket>(kOther, [&] { return Socket::Tcp(proxy.Port()); }), i % 2, site);
  EXPECT_TRUE(downloads.Settle());
  const BufferShare& share = BuffersOf(Clients::OtherUsers);
  EXPECT_GE(share.Held(), kBound) << "the share is full";
  EXPECT_LE(downloads.Most(), kBound + kSlack) << "at most, of " << downloads.Sent() << " bytes sent";

  Socket own = Socket::Tcp(proxy.Port());
  own.Send(fmt::format("GET http://{0}/ HTTP/1.1\r\nHost: {0}\r\n\r\n", site));
  EXPECT_EQ(own.Receive(64 << 20).size(), size_t{64} << 20) << "the user's own";
  EXPECT_EQ(BuffersOf(Clients::Neighbours).Held(), 0u);
  for (Socket& client : downloads.Stalled()) client.Reset();
  EXPECT_TRUE(Eventually([&] { return share.Held() == 0; })) << share.Held();
}

TEST(Dispatcher, RoutesAnAddressByTheNameInItsFirstBytes) {
  Options options = Through({kDirect, kBlock});
  options.Route.Rules = {{.Domains = {"ads.example"}, .Outbound = "block"}};
  RunningProxy proxy(options);
  const TcpServer echo(TcpServer::Echo);
  const auto ask = [&](std::string_view host) {
    Socket client = Socket::Tcp(proxy.Port());
    client.Send(fmt::format("CONNECT 127.0.0.1:{} HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\nHost: {}\r\n\r\n",
                            echo.Port(), host));
    return client;
  };
  EXPECT_TRUE(ask("ads.example").AwaitEnd());
  EXPECT_THAT(ask("site.example").ReceiveThrough("site.example"), HasSubstr("\r\n\r\nGET / HTTP/1.1"));
}

TEST(Dispatcher, AClientThatFailsWhileItIsSniffedEndsItsConnection) {
  RunningProxy proxy;
  const uint16_t silentPort = FreePort();
  const UniqueFd silent = BoundSocket(SOCK_STREAM, "127.0.0.1", silentPort);  // Connects, and never answers.
  Socket client = Socket::Tcp(proxy.Port());
  // To an address, it is told at once and then waited for, since it may be one to speak first.
  EXPECT_THAT(tunnel(client, silentPort), ::testing::StartsWith("HTTP/1.1 200"));
  client.Reset();
  EXPECT_TRUE(proxy.BecomesIdle()) << "and holds no connection to the server until it falls silent";
}

}  // namespace
}  // namespace fenwa::proxy
