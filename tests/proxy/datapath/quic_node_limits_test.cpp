#include <netinet/in.h>
#include <sys/socket.h>

#include <future>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "running_proxy.h"
#include "support/proxy/node_server.h"

// Hysteria 2 and TUIC nodes against a server that holds its clients to the limits that real servers set:
// a hundred streams, a short idle time-out, its own dial to the destination that takes its time.
namespace fenwa::proxy {
namespace {

using testing::ServerLimits;

// How long a TUIC relay waits for its destination's first bytes before the connection is probed; Hysteria 2
// waits for the server's answer for its fixed 10 s.
constexpr int kTuicRequestMillis = 1000;

OutboundOptions nodeOf(std::string_view kind) {
  OutboundOptions node{.Type = std::string(kind), .Tag = "node"};
  if (kind == "tuic") node.Tuic.RequestTimeoutMs = kTuicRequestMillis;
  return node;
}

Duration requestTimeout(std::string_view kind) {
  return kind == "tuic" ? Duration(std::chrono::milliseconds(kTuicRequestMillis)) : Duration(10s);
}

// A TCP port whose SYNs go unanswered, as a host that drops them: its one place in the queue of accepted
// connections is taken, and it never accepts.
class DroppingPort {
 public:
  DroppingPort() : listener_(BoundSocket(SOCK_STREAM, "127.0.0.1", FreePort())) {
    ::listen(listener_.Get(), 0);
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    filler_.emplace(Socket::Tcp(port_));
  }
  uint16_t Port() const { return port_; }

 private:
  UniqueFd listener_;
  uint16_t port_ = 0;
  std::optional<Socket> filler_;
};

class QuicNodeLimits : public ::testing::TestWithParam<std::string_view> {
 protected:
  Certificate certificate_;
  const TcpServer echo_{TcpServer::Echo};
};

// A tunnel that carries nothing holds its stream all the same. Requests beyond what one connection allows
// are served at once on another, the held ones go on, and the extra connection ends once it carries nothing:
// the node closes it within a few seconds, well before the server's idle time-out would.
TEST_P(QuicNodeLimits, RequestsBeyondAConnectionsStreamsAreServedAtOnce) {
  const NodeServer server(nodeOf(GetParam()), certificate_, ServerLimits{.Streams = 100, .Idle = 30s});
  RunningProxy proxy(Through({server.Node()}, {certificate_.Pem()}));
  std::vector<Socket> tunnels;
  for (int i = 0; i < 100; ++i) {
    tunnels.push_back(proxy.Connect(echo_.Port(), "127.0.0.1"));
    ASSERT_EQ(tunnels.back().Exchange(fmt::format("held {}", i)), fmt::format("held {}", i));
  }
  std::vector<Socket> more;
  for (int i = 0; i < 3; ++i) {
    auto dialed = proxy->Dial(Context().WithTimeout(5s), "node", {"127.0.0.1", echo_.Port()});
    ASSERT_TRUE(dialed) << i << ": " << dialed.error().Message;
    more.emplace_back(std::move(*dialed));
    EXPECT_EQ(more.back().Exchange("more"), "more");
  }
  for (int i = 0; i < 100; ++i) EXPECT_EQ(tunnels[i].Exchange("alive"), "alive") << i;
  EXPECT_EQ(UdpSocketsTo(server.Node().ServerPort).size(), 2u);

  more.clear();
  tunnels.erase(tunnels.begin() + 90, tunnels.end());
  EXPECT_TRUE(Eventually([&] { return UdpSocketsTo(server.Node().ServerPort).size() == 1; }, 15s));
  EXPECT_EQ(tunnels[0].Exchange("still"), "still");
  EXPECT_EQ(proxy.Errors(), "");
}

// The server answers a request only once its own dial to the destination ends, and a relay's destination may
// answer only after long: neither says anything of the connection, which goes on carrying the others.
TEST_P(QuicNodeLimits, RequestsThatNobodyAnswersFailAlone) {
  const std::string_view kind = GetParam();
  // The idle time-out of most servers, so that keep-alives are rare and do not answer for the probe.
  const NodeServer server(nodeOf(kind), certificate_, ServerLimits{.Idle = 30s, .Dial = 30s});
  RunningProxy proxy(Through({server.Node()}, {certificate_.Pem()}));
  const DroppingPort dropping;
  const Duration late = requestTimeout(kind) + 2s;
  const TcpServer slow([&](Socket& client) {
    client.Receive(4);
    std::this_thread::sleep_for(late);
    client.Send("late");
  });

  std::vector<Socket> quiet;
  for (int i = 0; i < 4; ++i) {
    quiet.push_back(proxy.Connect(echo_.Port(), "127.0.0.1"));
    ASSERT_EQ(quiet.back().Exchange("quiet"), "quiet");
  }
  const auto connections = UdpSocketsTo(server.Node().ServerPort);
  std::vector<Socket> polls;
  for (int i = 0; i < 3; ++i) {
    polls.push_back(proxy.Connect(slow.Port(), "127.0.0.1"));
    polls.back().Send("poll");
  }
  // Three requests at once to the port that drops SYNs.
  std::vector<std::future<std::optional<Socket>>> unanswered;
  for (int i = 0; i < 3; ++i) {
    unanswered.push_back(std::async(std::launch::async, [&]() -> std::optional<Socket> {
      try {
        Socket tunnel = proxy.Connect(dropping.Port(), "127.0.0.1");
        tunnel.Send("anyone?");
        return tunnel;
      } catch (const std::runtime_error&) {
        return std::nullopt;
      }
    }));
  }
  std::vector<Socket> waiting;
  for (auto& each : unanswered) {
    if (auto tunnel = each.get()) waiting.push_back(std::move(*tunnel));
  }
  // Past the requests' time-outs, and then the request on which a stalled connection is replaced. Hysteria
  // 2's fail then; TUIC's have the connection probed, and go on waiting.
  if (kind == "hysteria2") {
    for (Socket& each : waiting) each.AwaitEnd();
  } else {
    std::this_thread::sleep_for(requestTimeout(kind) + 1s);
  }
  EXPECT_EQ(proxy.Connect(echo_.Port(), "127.0.0.1").Exchange("next"), "next");

  for (Socket& each : quiet) EXPECT_EQ(each.Exchange("alive"), "alive");
  for (Socket& each : polls) EXPECT_EQ(each.ReceiveSome(), "late");
  EXPECT_EQ(UdpSocketsTo(server.Node().ServerPort), connections);
}

// A connection whose server sends nothing at all, not even an acknowledgement of the probe that follows a
// request's time-out, has stalled: the next request is carried on a new one.
TEST_P(QuicNodeLimits, AConnectionWhoseServerFallsSilentIsReplaced) {
  const std::string_view kind = GetParam();
  const NodeServer server(nodeOf(kind), certificate_, ServerLimits{.Idle = 30s});
  RunningProxy proxy(Through({server.Node()}, {certificate_.Pem()}));
  ASSERT_EQ(proxy.Connect(echo_.Port(), "127.0.0.1").Exchange("first"), "first");
  const auto connections = UdpSocketsTo(server.Node().ServerPort);

  server.Pause(true);
  // Hysteria 2's request waits for the server's answer, TUIC's for the destination's first bytes.
  try {
    Socket unanswered = proxy.Connect(echo_.Port(), "127.0.0.1");
    unanswered.Send("anyone?");
    if (kind == "hysteria2") unanswered.AwaitEnd();
  } catch (const std::runtime_error&) {
  }
  // Then several probe time-outs, which on loopback are a few tens of milliseconds.
  std::this_thread::sleep_for(kind == "hysteria2" ? Duration(1s) : requestTimeout(kind) + 1s);
  // The next request replaces the connection, whether or not the server is back by the time that it has.
  (void)proxy->Dial(Context().WithTimeout(500ms), "node", {"127.0.0.1", echo_.Port()});
  server.Pause(false);
  EXPECT_EQ(proxy.Connect(echo_.Port(), "127.0.0.1").Exchange("again"), "again");
  const auto now = UdpSocketsTo(server.Node().ServerPort);
  EXPECT_EQ(now.size(), 1u);
  EXPECT_NE(now, connections);
}

// Whether a request through the node is answered within `limit`.
bool answered(RunningProxy& proxy, uint16_t port, Duration limit) {
  auto dialed = proxy->Dial(Context().WithTimeout(limit), "node", {"127.0.0.1", port});
  if (!dialed) return false;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
  const timeval patience{.tv_sec = micros / 1'000'000, .tv_usec = micros % 1'000'000};
  Socket tunnel(std::move(*dialed));
  ::setsockopt(tunnel.Fd(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  try {
    return tunnel.Exchange("up?") == "up?";
  } catch (const std::runtime_error&) {
    return false;
  }
}

// A node whose every connection is full of quiet tunnels, when its server dies and comes back with none of
// them: the dials that wait for room find out at once that the connections are dead, and none of those
// keeps its place, so the server is reached again within moments rather than at the end of an idle
// time-out, the server's short one or the client's own.
TEST_P(QuicNodeLimits, AFullNodeNoticesADeadServerAtOnce) {
  for (const std::chrono::milliseconds idle : {4s, 30s}) {
    SCOPED_TRACE(fmt::format("the server's idle time-out is {} s", idle.count() / 1000));
    NodeServer server(OutboundOptions{.Type = std::string(GetParam()), .Tag = "node"}, certificate_,
                      ServerLimits{.Streams = 4, .Idle = idle});
    RunningProxy proxy(Through({server.Node()}, {certificate_.Pem()}));
    std::vector<Socket> tunnels;
    for (int i = 0; i < 64; ++i) {
      tunnels.push_back(proxy.Connect(echo_.Port(), "127.0.0.1"));
      ASSERT_EQ(tunnels.back().Exchange("held"), "held") << i;
    }
    ASSERT_EQ(UdpSocketsTo(server.Node().ServerPort).size(), 16u);

    server.Restart();
    const auto restarted = std::chrono::steady_clock::now();
    // A request every half second, none of which may wait beyond the time allowed for the first answer.
    constexpr Duration kAllowed = 3s;
    bool back = false;
    while (!back && std::chrono::steady_clock::now() - restarted < kAllowed) {
      const auto asked = std::chrono::steady_clock::now();
      back = answered(proxy, echo_.Port(), kAllowed);
      std::this_thread::sleep_until(asked + 500ms);
    }
    ASSERT_TRUE(back) << "no request was answered within " << Millis(kAllowed) << " ms of the restart";

    // No dead connection is left to take one of the next requests.
    std::vector<std::future<bool>> parallel;
    for (int i = 0; i < 5; ++i)
      parallel.push_back(std::async(std::launch::async, [&] { return answered(proxy, echo_.Port(), 10s); }));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(parallel[i].get()) << i;
  }
}

// A server ends a connection that stays quiet for its idle time-out, however much longer the client's is.
TEST_P(QuicNodeLimits, AQuietRelayOutlivesTheServersIdleTimeout) {
  const NodeServer server(nodeOf(GetParam()), certificate_, ServerLimits{.Idle = 1500ms});
  RunningProxy proxy(Through({server.Node()}, {certificate_.Pem()}));
  Socket tunnel = proxy.Connect(echo_.Port(), "127.0.0.1");
  ASSERT_EQ(tunnel.Exchange("before"), "before");
  const auto connections = UdpSocketsTo(server.Node().ServerPort);
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(tunnel.Exchange("after"), "after");
  EXPECT_EQ(UdpSocketsTo(server.Node().ServerPort), connections);
  EXPECT_EQ(proxy.Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(, QuicNodeLimits, ::testing::Values("hysteria2", "tuic"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace fenwa::proxy
