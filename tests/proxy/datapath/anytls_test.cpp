#include <sys/socket.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "base/channel.h"
#include "base/crypto.h"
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
      // A reset, passed on as the end, so that the other way does not wait for ever.
      ::shutdown(to.Fd(), SHUT_WR);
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
  // A stream outlives its client's end of sending by the time that half-closed connections are given.
  RunningProxy proxy(Through({through(brief, server.Node(), "brief", briefly),
                              through(kept, server.Node(), "kept", keeping)},
                             {certificate.Pem()}),
                     {.Limits = {.HalfClosed = 200ms}});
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

// Our own server, run apart from NodeServer for what that does not set.
class Peer {
 public:
  explicit Peer(std::vector<std::string> options) {
    std::vector<std::string> command = {PeerProgram("fenwa-peer"),
                                        "-protocol",
                                        "anytls",
                                        "-listen",
                                        fmt::format("127.0.0.1:{}", port_),
                                        "-cert",
                                        certificate_.File(),
                                        "-key",
                                        certificate_.KeyFile(),
                                        "-password",
                                        "open-sesame"};
    command.insert(command.end(), options.begin(), options.end());
    process_.emplace(command);
    AwaitListening(*process_, port_);
  }

  uint16_t Port() const { return port_; }
  const Certificate& Served() const { return certificate_; }
  std::string Output() const { return process_->Output(); }
  OutboundOptions Node(uint16_t port) const {
    return {.Type = "anytls",
            .Tag = "node",
            .Server = "127.0.0.1",
            .ServerPort = port,
            .Password = "open-sesame",
            .Tls = {.Enabled = true, .ServerName = "localhost"}};
  }

 private:
  Certificate certificate_;
  uint16_t port_ = FreePort();
  std::optional<ChildProcess> process_;
};

TEST(AnyTls, SessionsAfterTheFirstPadAsTheServerSaysWithinBounds) {
  // Every write as large as it may be, for as many writes as a scheme may name, in a frame's room.
  std::string hostile = "stop=256 0=65535";
  for (int packet = 1; hostile.size() < 65'000; ++packet) {
    hostile += fmt::format(" {}=65535", packet);
    for (int part = 1; part < 64; ++part) hostile += ",65535";
  }
  const struct {
    std::string Scheme;
    size_t Least;
    size_t Most;  // What the second session sends.
  } cases[] = {
      // The password's own write alone is far larger under this scheme than a whole session under the
      // default.
      {"stop=1 0=6000-6000", 6000, SIZE_MAX},
      // Refused, so that the default stays.
      {hostile, 0, 3000},
  };
  for (const auto& [scheme, least, most] : cases) {
    const Peer server({"-padding-scheme", scheme});
    const Forwarder counted(server.Port());
    RunningProxy proxy(Through({server.Node(counted.Port())}, {server.Served().Pem()}));
    const TcpServer echo(TcpServer::Echo);

    Socket first = proxy.Connect(echo.Port());
    EXPECT_EQ(first.Exchange("1"), "1");
    Socket second = proxy.Connect(echo.Port());
    EXPECT_EQ(second.Exchange("2"), "2");
    ASSERT_EQ(counted.Accepted(), 2);
    EXPECT_LT(counted.Sent(0), 3000U);
    EXPECT_GE(counted.Sent(1), least);
    EXPECT_LE(counted.Sent(1), most);
  }
}

// The size of each TLS record that the client sent, and the frames in it, as the server logged them.
struct Record {
  size_t Size = 0;
  std::vector<std::string> Frames;  // "command/stream/length"
};

std::vector<Record> recordsOf(const std::string& output) {
  std::vector<Record> records;
  for (const std::string_view line : Split(output, "\n")) {
    const size_t at = line.find("anytls: record ");
    if (at == std::string_view::npos) continue;
    const auto [head, frames] = *Cut(line.substr(at), " bytes:");
    Record& record =
        records.emplace_back(Record{.Size = *ParseInt<size_t>(head.substr(head.rfind(' ') + 1))});
    for (const std::string_view frame : Split(frames, " ")) {
      if (!frame.empty()) record.Frames.emplace_back(frame);
    }
  }
  return records;
}

TEST(AnyTls, TheFirstBytesFollowTheRequestInWritesOfTheirOwn) {
  const Peer server({"-log-records"});
  RunningProxy proxy(Through({server.Node(server.Port())}, {server.Served().Pem()}));
  const TcpServer echo(TcpServer::Echo);
  // As long as a browser's ClientHello, to an address that the proxy dials once it has the first bytes.
  const std::string hello = crypto::RandomBytes(517);
  Socket client = proxy.Connect(echo.Port(), "127.0.0.1");
  EXPECT_TRUE(client.Exchange(hello) == hello);

  // The default scheme: the password with 30 bytes, then the settings and the request padded to 100-400,
  // then the first bytes cut at 400-500 and their rest padded to 500-1000.
  const std::vector<Record> records = recordsOf(server.Output());
  ASSERT_GE(records.size(), 4U) << server.Output();
  EXPECT_EQ(records[0].Size, 64U);
  EXPECT_THAT(records[0].Frames, ::testing::IsEmpty());
  EXPECT_THAT(records[1].Size, ::testing::AllOf(::testing::Ge(100U), ::testing::Le(400U)));
  EXPECT_THAT(records[1].Frames, ::testing::ElementsAre(::testing::StartsWith("4/0/"), "1/1/0", "2/1/7",
                                                        ::testing::StartsWith("0/0/")));
  EXPECT_THAT(records[2].Size, ::testing::AllOf(::testing::Ge(400U), ::testing::Le(500U)));
  EXPECT_THAT(records[2].Frames, ::testing::ElementsAre("2/1/517"));
  EXPECT_THAT(records[3].Size, ::testing::AllOf(::testing::Ge(500U), ::testing::Le(1000U)));
}

TEST(AnyTls, AClientThatHalfClosesStillGetsTheAnswer) {
  const Certificate certificate;
  const NodeServer server({.Type = "anytls"}, certificate);
  const Forwarder counted(server.Node().ServerPort);
  RunningProxy proxy(Through({through(counted, server.Node(), "node")}, {certificate.Pem()}),
                     {.Limits = {.HalfClosed = 1s}});
  // No end of sending passes through the protocol, so the sites know their requests' end from what they say.
  const std::string answer = crypto::RandomBytes(1 << 20);
  const TcpServer site([&](Socket& client) {
    client.ReceiveThrough("\r\n\r\n");
    client.Send(answer);
  });
  Channel<bool> ended;
  const TcpServer lingering([&](Socket& client) {
    client.ReceiveThrough("\r\n\r\n");
    client.Send("ok");
    ended.Send(client.AwaitEnd());
  });

  Socket asking = proxy.Connect(site.Port(), "127.0.0.1");
  asking.Send("GET / HTTP/1.0\r\n\r\n");
  asking.FinishSending();
  EXPECT_TRUE(asking.ReceiveAll() == answer);
  ASSERT_TRUE(proxy.BecomesIdle());

  // A site that keeps its end open hears of the stream's end once the half-closed connection falls silent.
  Socket waiting = proxy.Connect(lingering.Port(), "127.0.0.1");
  waiting.Send("GET / HTTP/1.0\r\n\r\n");
  waiting.FinishSending();
  EXPECT_EQ(waiting.Receive(2), "ok");
  EXPECT_TRUE(ended.Receive(Patiently()).has_value());
  EXPECT_TRUE(proxy.BecomesIdle());
  EXPECT_EQ(counted.Accepted(), 1);
  EXPECT_EQ(proxy.Errors(), "");
}

}  // namespace
}  // namespace fenwa::proxy
