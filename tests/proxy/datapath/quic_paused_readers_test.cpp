#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <vector>

#include <fmt/format.h>

#include "proxy/bytes/buffer.h"
#include "running_proxy.h"
#include "support/proxy/node_server.h"

// Hysteria 2 and TUIC nodes beside downloads whose applications have stopped reading, as a browser's paused
// videos do: each such download holds little of the proxy's memory, and none holds back the node's other
// requests. The servers keep the limits that real ones ship with.
namespace fenwa::proxy {
namespace {

// Pours an endless answer into each connection until the proxy stops taking it for a while, then holds the
// connection open until the proxy ends it.
class PouringOrigin {
 public:
  PouringOrigin()
      : server_([this](Socket& client) {
          client.Receive(1);
          pour(client.Fd());
          ++stalled_;
          client.AwaitEnd();
        }) {}

  uint16_t Port() const { return server_.Port(); }
  // How many connections the proxy has stopped reading.
  int Stalled() const { return stalled_; }

 private:
  static void pour(int socket) {
    constexpr int kPatienceMs = 2000;
    const std::string block(64 * 1024, 'x');
    for (pollfd ready{.fd = socket, .events = POLLOUT};;) {
      if (::send(socket, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) continue;
      if (errno != EAGAIN || ::poll(&ready, 1, kPatienceMs) != 1) return;
    }
  }

  std::atomic<int> stalled_ = 0;
  TcpServer server_;
};

// Whether bytes arrive on the socket within `limit`.
bool answersWithin(const Socket& socket, std::chrono::milliseconds limit) {
  pollfd ready{.fd = socket.Fd(), .events = POLLIN};
  return ::poll(&ready, 1, static_cast<int>(limit.count())) == 1;
}

class QuicPausedReaders : public ::testing::TestWithParam<std::string_view> {
 protected:
  OutboundOptions node() const { return {.Type = std::string(GetParam()), .Tag = "node"}; }

  // Downloads through the proxy whose applications read their first bytes and then stop, once the origin
  // can pass none of them on any more.
  std::vector<Socket> stopReaders(const RunningProxy& proxy, int count) {
    std::vector<Socket> stopped;
    for (int i = 0; i < count; ++i) {
      stopped.push_back(proxy.Connect(origin_.Port(), "127.0.0.1"));
      stopped.back().Send("g");
      EXPECT_FALSE(stopped.back().ReceiveSome().empty());
    }
    EXPECT_TRUE(Eventually([&] { return origin_.Stalled() == count; }, 60s)) << origin_.Stalled();
    return stopped;
  }

  Certificate certificate_;
  const TcpServer echo_{TcpServer::Echo};
  PouringOrigin origin_;
};

// Each holds at most a part of its stream's window, so that all of them together leave the connection room
// for others: a new request is answered at once, on whichever connection.
TEST_P(QuicPausedReaders, NewRequestsAreAnsweredBesideStoppedDownloads) {
  const NodeServer server(node(), certificate_, testing::ServerLimits{});
  RunningProxy proxy(Through({server.Node()}, {certificate_.Pem()}));
  const std::vector<Socket> stopped = stopReaders(proxy, 60);
  for (int i = 0; i < 5; ++i) {
    Socket next = proxy.Connect(echo_.Port(), "127.0.0.1");
    next.Send(fmt::format("next {}", i));
    ASSERT_TRUE(answersWithin(next, 5000ms)) << i;
    EXPECT_EQ(next.Receive(6), fmt::format("next {}", i));
  }
}

// What a stopped download holds is its stream's first window and the small read that waits to be written to
// its application: the rest waits in the server and the system's buffers, though the window grew for the
// burst that those buffers took first.
TEST_P(QuicPausedReaders, AStoppedDownloadHoldsLittle) {
  constexpr size_t kSmallBlock = Buffer::kSmallRead + 32 * 1024;
  constexpr int kCount = 8;
  const NodeServer server(node(), certificate_, testing::ServerLimits{});
  RunningProxy proxy(Through({server.Node()}, {certificate_.Pem()}));
  // The connection, and what a loop keeps of the blocks that it has had.
  EXPECT_EQ(proxy.Connect(echo_.Port(), "127.0.0.1").Exchange("warm"), "warm");
  const size_t before = Buffer::Held();
  const std::vector<Socket> stopped = stopReaders(proxy, kCount);
  EXPECT_LE(Buffer::Held() - before, kCount * 2 * kSmallBlock);
}

INSTANTIATE_TEST_SUITE_P(, QuicPausedReaders, ::testing::Values("hysteria2", "tuic"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace fenwa::proxy
