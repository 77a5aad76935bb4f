#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "running_proxy.h"
#include "support/proxy/node_server.h"

namespace fenwa::proxy {
namespace {

using ::testing::HasSubstr;
using Fault = NodeServer::Fault;

// Passes each connection on to a server, and counts them and what the client sends on each.
class Forwarder {
 public:
  explicit Forwarder(uint16_t target) : server_([this, target](Socket& client) { carry(client, target); }) {}

  uint16_t Port() const { return server_.Port(); }
  int Accepted() const { return accepted_; }
  int Open() const { return open_; }
  size_t Sent(size_t connection) const {
    const std::lock_guard lock(mutex_);
    return sent_.at(connection);
  }

 private:
  void carry(Socket& client, uint16_t target) {
    size_t* sent = nullptr;
    {
      const std::lock_guard lock(mutex_);
      sent = &sent_.emplace_back(0);
    }
    ++accepted_;
    ++open_;
    Socket server = Socket::Tcp(target);
    std::thread back([&] { pass(server, client, nullptr); });
    pass(client, server, sent);
    back.join();
    --open_;
  }

  void pass(Socket& from, Socket& to, size_t* count) {
    try {
      for (std::string bytes; !(bytes = from.ReceiveSome()).empty();) {
        to.Send(bytes);
        const std::lock_guard lock(mutex_);
        if (count) *count += bytes.size();
      }
      to.FinishSending();
    } catch (const std::exception&) {
    }
  }

  std::atomic<int> accepted_ = 0;
  std::atomic<int> open_ = 0;
  mutable std::mutex mutex_;
  std::deque<size_t> sent_;  // For each connection, in the order of their arrival.
  TcpServer server_;
};

OutboundOptions through(const Forwarder& forwarder, OutboundOptions node, std::string tag,
                        AnyTlsOptions own = {}) {
  node.Tag = std::move(tag);
  node.ServerPort = forwarder.Port();
  node.AnyTls = own;
  return node;
}

TEST(AnyTls, ReusesIdleSessionsAndClosesTheStaleOnes) {
  const Certificate certificate;
  const NodeServer server({.Type = "anytls"}, certificate);
  const Forwarder brief(server.Node().ServerPort);
  const Forwarder kept(server.Node().ServerPort);
  const AnyTlsOptions briefly = {.IdleCheckSeconds = 1, .IdleTimeoutSeconds = 1};
  const AnyTlsOptions keeping = {.IdleCheckSeconds = 1, .IdleTimeoutSeconds = 1, .MinIdleSessions = 1};
  RunningProxy proxy(Through(
      {through(brief, server.Node(), "brief", briefly), through(kept, server.Node(), "kept", keeping)},
      {certificate.Pem()}));
  const TcpServer site(AnswerNoContent);
  const TcpServer echo(TcpServer::Echo);

  EXPECT_TRUE(proxy->UrlTest(Patiently(), "kept", UrlOf(site)));
  // One after another, streams take turns on a session; side by side, each has its own.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(proxy->UrlTest(Patiently(), "brief", UrlOf(site)));
  EXPECT_EQ(brief.Accepted(), 1);
  {
    Socket first = proxy.Connect(echo.Port());
    Socket second = proxy.Connect(echo.Port());
    EXPECT_EQ(first.Exchange("1"), "1");
    EXPECT_EQ(second.Exchange("2"), "2");
    EXPECT_EQ(brief.Accepted(), 2);
  }
  ASSERT_TRUE(proxy.BecomesIdle());
  EXPECT_TRUE(proxy->UrlTest(Patiently(), "brief", UrlOf(site)));
  EXPECT_EQ(brief.Accepted(), 2);

  EXPECT_TRUE(Eventually([&] { return brief.Open() == 0; }, 5s));
  EXPECT_EQ(kept.Open(), 1);
  EXPECT_EQ(kept.Accepted(), 1);
  EXPECT_EQ(proxy.Errors(), "");
}

TEST(AnyTls, AFaultEndsItsOwnSessionAlone) {
  const Certificate certificate;
  const NodeServer healthy({.Type = "anytls", .Tag = "healthy"}, certificate);
  const OutboundOptions faultyNode{.Type = "anytls", .Tag = "faulty"};
  const TcpServer site(AnswerNoContent);
  const TcpServer echo(TcpServer::Echo);
  // A server that hangs up shows as whichever of the three the client's next step meets.
  const auto hungUp = ::testing::AnyOf("unexpected EOF", "broken pipe", "connection reset by peer");
  const struct {
    Fault Kind;
    std::optional<::testing::Matcher<std::string>> Error;  // None where a deadline decides or nothing fails.
  } cases[] = {
      {Fault::Reject, hungUp},
      {Fault::Reset, hungUp},
      {Fault::Forge, ::testing::Eq("forged frame")},
      {Fault::Stall, std::nullopt},
      {Fault::Flood, std::nullopt},
  };
  for (const auto& [kind, error] : cases) {
    const NodeServer faulty(faultyNode, certificate, kind);
    // It would hide how the server ends a connection, so it only counts those of servers that keep them.
    const Forwarder counted(faulty.Node().ServerPort);
    const bool counting = !error;
    RunningProxy proxy(
        Through({healthy.Node(), counting ? through(counted, faulty.Node(), "faulty") : faulty.Node()},
                {certificate.Pem()}));
    Socket bystander = proxy.Connect(echo.Port());
    EXPECT_EQ(bystander.Exchange("before"), "before");

    for (int attempt = 0; attempt < 2; ++attempt) {
      const auto tested = proxy->UrlTest(Context().WithTimeout(2s), faulty.Node().Tag, UrlOf(site));
      if (kind == Fault::Flood) {
        EXPECT_TRUE(tested) << ErrorOf(tested);
      } else if (error) {
        EXPECT_THAT(ErrorOf(tested), *error) << static_cast<int>(kind);
      } else {
        EXPECT_FALSE(tested);
      }
    }
    // A server that never answered a stream may be gone, so its session is not offered to the next.
    if (counting) {
      EXPECT_EQ(counted.Accepted(), kind == Fault::Flood ? 1 : 2) << static_cast<int>(kind);
    }
    EXPECT_EQ(bystander.Exchange("after"), "after");
  }
}

TEST(AnyTls, AStreamThatTheServerCannotOpenLeavesTheSessionAsItWas) {
  const Certificate certificate;
  const NodeServer server({.Type = "anytls"}, certificate);
  const Forwarder counted(server.Node().ServerPort);
  RunningProxy proxy(Through({through(counted, server.Node(), "node")}, {certificate.Pem()}));
  const TcpServer site(AnswerNoContent);
  const uint16_t closed = FreePort();

  EXPECT_THAT(
      ErrorOf(proxy->UrlTest(Patiently(), "node", "http://127.0.0.1:" + std::to_string(closed) + "/")),
      ::testing::AllOf(::testing::StartsWith("proxy refused: "), HasSubstr("connection refused")));
  EXPECT_TRUE(proxy->UrlTest(Patiently(), "node", UrlOf(site)));
  EXPECT_EQ(counted.Accepted(), 1);
}

TEST(AnyTls, SessionsAfterTheFirstPadAsTheServerSays) {
  const Certificate certificate;
  const uint16_t port = FreePort();
  // The password's own write alone is far larger under this scheme than a whole session under the default.
  ChildProcess server({PeerProgram("fenwa-peer"), "-protocol", "anytls", "-listen",
                       fmt::format("127.0.0.1:{}", port), "-cert", certificate.File(), "-key",
                       certificate.KeyFile(), "-password", "open-sesame", "-padding-scheme",
                       "stop=1 0=6000-6000"});
  AwaitListening(server, port);
  const Forwarder counted(port);
  const OutboundOptions node{.Type = "anytls",
                             .Tag = "node",
                             .Server = "127.0.0.1",
                             .ServerPort = counted.Port(),
                             .Password = "open-sesame",
                             .Tls = {.Enabled = true, .ServerName = "localhost"}};
  RunningProxy proxy(Through({node}, {certificate.Pem()}));
  const TcpServer echo(TcpServer::Echo);

  Socket first = proxy.Connect(echo.Port());
  EXPECT_EQ(first.Exchange("1"), "1");
  Socket second = proxy.Connect(echo.Port());
  EXPECT_EQ(second.Exchange("2"), "2");
  ASSERT_EQ(counted.Accepted(), 2);
  EXPECT_LT(counted.Sent(0), 3000U);
  EXPECT_GT(counted.Sent(1), 6000U);
}

}  // namespace
}  // namespace fenwa::proxy
