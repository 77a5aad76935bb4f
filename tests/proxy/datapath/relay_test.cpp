#include <sys/resource.h>
#include <sys/socket.h>

#include <fmt/format.h>

#include "base/channel.h"
#include "base/crypto.h"
#include "base/defer.h"
#include "platform/socket_address.h"
#include "running_proxy.h"

namespace fenwa::proxy {
namespace {

OutboundOptions shadowsocksAt(const TcpServer& server) {
  return {.Type = "shadowsocks",
          .Tag = "node",
          .Server = "127.0.0.1",
          .ServerPort = server.Port(),
          .Password = "password",
          .Method = "aes-128-gcm"};
}

// What the whole process has taken of the processors so far.
std::chrono::microseconds processorTime() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto of = [](const timeval& span) {
    return std::chrono::seconds(span.tv_sec) + std::chrono::microseconds(span.tv_usec);
  };
  return of(usage.ru_utime) + of(usage.ru_stime);
}

// Each case runs with the relays on the pool's loops and on the instance's own.
class Relay : public ::testing::TestWithParam<RelayLoops> {};

TEST_P(Relay, PassesAHalfCloseOnInBothDirections) {
  RunningProxy proxy(Through(), {}, GetParam());
  const TcpServer listensFirst([](Socket& client) { client.Send("got " + client.ReceiveAll()); });
  Socket asking = proxy.Connect(listensFirst.Port());
  asking.Send("it all");
  asking.FinishSending();
  EXPECT_EQ(asking.ReceiveAll(), "got it all");

  Channel<std::string> heard;
  const TcpServer speaksFirst([&](Socket& client) {
    client.Send("over");
    client.FinishSending();
    heard.Send(client.ReceiveAll());
  });
  Socket answering = proxy.Connect(speaksFirst.Port());
  EXPECT_EQ(answering.ReceiveAll(), "over");
  answering.Send("and out");
  answering.FinishSending();
  EXPECT_EQ(heard.Receive(Patiently()), "and out");
  EXPECT_TRUE(proxy.BecomesIdle());
  EXPECT_EQ(proxy.Errors(), "");
}

TEST_P(Relay, EndsAHalfClosedConnectionThatStaysSilent) {
  RunningProxy proxy(Through(), {.Limits = {.HalfClosed = 100ms}}, GetParam());
  const uint16_t port = FreePort();
  const UniqueFd deaf = BoundSocket(SOCK_STREAM, "127.0.0.1", port);
  Socket client = proxy.Connect(port);
  client.FinishSending();
  EXPECT_TRUE(client.AwaitEnd());
}

TEST_P(Relay, EndsAConnectionThatCarriesNothingEitherWay) {
  RunningProxy proxy(Through(), {.Limits = {.Idle = 200ms}}, GetParam());
  const TcpServer echo(TcpServer::Echo);
  const uint16_t port = FreePort();
  const UniqueFd deaf = BoundSocket(SOCK_STREAM, "127.0.0.1", port);
  Socket silent = proxy.Connect(port);
  Socket talking = proxy.Connect(echo.Port());
  for (int round = 0; round < 8; ++round) {
    EXPECT_EQ(talking.Exchange("."), ".");
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(silent.AwaitEnd());
  EXPECT_EQ(proxy.Errors(), "");
}

TEST_P(Relay, ASlowReaderHoldsTheSenderBack) {
  constexpr size_t kFarTooMuch = 256 << 20;
  RunningProxy proxy(Through(), {}, GetParam());
  Channel<size_t> totals;
  const TcpServer firehose([&](Socket& client) { totals.Send(client.Pour(500ms, kFarTooMuch)); });
  const TcpServer echo(TcpServer::Echo);

  Socket slow = proxy.Connect(firehose.Port());
  const size_t total = totals.Receive(Patiently()).value();
  EXPECT_LT(total, kFarTooMuch / 2);
  EXPECT_EQ(proxy.Connect(echo.Port()).Exchange("others go on"), "others go on");
  EXPECT_EQ(slow.ReceiveAll().size(), total);
}

TEST_P(Relay, AResetIsNotPassedOffAsAnOrderlyEnd) {
  RunningProxy proxy(Through(), {}, GetParam());
  const TcpServer server([](Socket& client) {
    client.Send("half of the ans");
    client.Receive(1);
    client.Reset();
  });
  Socket client = proxy.Connect(server.Port());
  client.Receive(15);
  client.Send("?");
  EXPECT_TRUE(client.AwaitEnd());
  EXPECT_EQ(proxy.Errors(), "");
}

TEST_P(Relay, ANodeThatGivesNoAnswerIsReported) {
  const std::pair<TcpServer::Handler, std::string> cases[] = {
      {[](Socket& client) { client.ReceiveSome(), client.Reset(); }, "connection reset by peer"},
      {[](Socket& client) { client.ReceiveSome(), client.FinishSending(), client.AwaitEnd(); },
       "unexpected EOF"},
      {[](Socket& client) { client.Send(crypto::RandomBytes(100)), client.AwaitEnd(); }, "forged frame"},
      {TcpServer::Echo, "forged frame"},  // Our own request, which the right key would open.
  };
  for (const auto& [handler, reason] : cases) {
    const TcpServer server(handler);
    RunningProxy proxy(Through({shadowsocksAt(server)}), {}, GetParam());
    {
      Socket client = Socket::Tcp(proxy.Port());
      client.Send("CONNECT site.example:443 HTTP/1.1\r\n\r\nhello");
      client.AwaitEnd();
    }
    EXPECT_TRUE(proxy.Logs("connection to site.example:443 through shadowsocks[node]: " + reason));
  }
}

TEST_P(Relay, ANodeThatStallsRunsIntoTheDialLimit) {
  const TcpServer silent([](Socket& client) { client.AwaitEnd(); });
  RunningProxy proxy(
      Through({{.Type = "socks", .Tag = "node", .Server = "127.0.0.1", .ServerPort = silent.Port()}}),
      {.Limits = {.Dial = 100ms}}, GetParam());
  EXPECT_THROW(proxy.Connect(443, "site.example"), std::runtime_error);
  EXPECT_TRUE(proxy.Logs("through socks[node]: i/o timeout"));
}

TEST_P(Relay, RunningOutOfDescriptorsCostsOnlyTheNewConnections) {
  RunningProxy proxy(Through(), {}, GetParam());
  const TcpServer echo(TcpServer::Echo);
  Socket open = proxy.Connect(echo.Port());
  ASSERT_EQ(open.Exchange("before"), "before");
  Socket late(UniqueFd(::socket(AF_INET, SOCK_STREAM, 0)));

  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  // The tests that follow in this process need their descriptors back.
  const Defer restore([usual = limit] { ::setrlimit(RLIMIT_NOFILE, &usual); });
  limit.rlim_cur = 256;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  std::vector<UniqueFd> hoard;
  while (hoard.emplace_back(::dup(open.Fd()))) continue;

  const platform::SocketAddress address(*IP::Parse("127.0.0.1"), proxy.Port());
  ASSERT_EQ(::connect(late.Fd(), address.Data(), address.Size()), 0);
  late.AwaitEnd();
  open.Send("during");
  EXPECT_EQ(open.Receive(6), "during");
  // With the table still full and no one else calling, the listener waits rather than tries again and again.
  constexpr auto kSpan = 300ms;
  const auto before = processorTime();
  std::this_thread::sleep_for(kSpan);
  EXPECT_LT(processorTime() - before, kSpan / 10);

  // The next client, right after descriptors have come free, is served.
  hoard.clear();
  const TcpServer fresh(TcpServer::Echo);  // The first one ran out too, and may have stopped accepting.
  EXPECT_EQ(proxy.Connect(fresh.Port()).Exchange("after"), "after");
}

INSTANTIATE_TEST_SUITE_P(Loops, Relay, ::testing::Values(RelayLoops::Pool, RelayLoops::Own), NameOf);

}  // namespace
}  // namespace fenwa::proxy
