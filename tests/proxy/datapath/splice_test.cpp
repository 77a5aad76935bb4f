#include "proxy/engine/splice.h"

#include <fcntl.h>

#include <fmt/format.h>

#include "base/channel.h"
#include "base/crypto.h"
#include "proxy/transport/descriptor_share.h"
#include "running_proxy.h"

// A direct route through the mixed port joins two plain sockets, between which the relay splices.
namespace fenwa::proxy {
namespace {

constexpr size_t kMiB = 1 << 20;
// More than the first read, which goes the ordinary way for the connection's protocol to be recognised.
constexpr int64_t kNotSpliced = 1 << 20;

// Each case runs with the relays on the pool's loops and on the instance's own.
class Splice : public ::testing::TestWithParam<RelayLoops> {};

// One side sends all it has and finishes, and the other answers after that: each byte must arrive, and be
// counted once, and the client's first bytes seen. To an address they are sniffed, and so wait in its stream.
void carryBothWays(RelayLoops loops, bool serverFirst, std::string_view host, size_t size) {
  SCOPED_TRACE(fmt::format("the {} speaks first, to {}", serverFirst ? "server" : "client", host));
  RunningProxy proxy(Through(), {}, loops);
  const std::string up = "GET / HTTP/1.1\r\nHost: site.example\r\n\r\n" + crypto::RandomBytes(size);
  const std::string down = crypto::RandomBytes(size);
  Channel<std::string> heard;
  const TcpServer server([&](Socket& client) {
    if (!serverFirst) heard.Send(client.ReceiveAll());
    client.Send(down);
    client.FinishSending();
    if (serverFirst) heard.Send(client.ReceiveAll());
  });

  Socket client = proxy.Connect(server.Port(), host);
  std::string received;
  if (serverFirst) received = client.ReceiveAll();
  client.Send(up);
  client.FinishSending();
  if (!serverFirst) received = client.ReceiveAll();

  EXPECT_EQ(received.size(), down.size());
  EXPECT_TRUE(received == down);
  const std::string sent = heard.Receive(Patiently()).value();
  EXPECT_EQ(sent.size(), up.size());
  EXPECT_TRUE(sent == up);
  ASSERT_TRUE(proxy.BecomesIdle());
  const ConnectionInfo closed = proxy->Connections().Closed.at(0);
  EXPECT_EQ(closed.Bytes.Up, std::ssize(up));
  EXPECT_EQ(closed.Bytes.Down, std::ssize(down));
  EXPECT_EQ(closed.Meta.Protocol, "http");
  EXPECT_EQ(proxy.Errors(), "");
}

TEST_P(Splice, CarriesEveryByteBothWaysAndCountsItThroughAHalfClose) {
  constexpr size_t kBulk = 32 * kMiB;
  for (const std::string_view host : {"localhost", "127.0.0.1"}) {
    for (const bool serverFirst : {false, true}) {
      const int64_t before = SplicedBytes();
      carryBothWays(GetParam(), serverFirst, host, kBulk);
      EXPECT_GT(SplicedBytes() - before, 2 * int64_t{kBulk} - kNotSpliced);
    }
  }
}

// The pipes take descriptors only beyond the connections' part: with none free there, the bytes are copied.
TEST_P(Splice, CopiesWhenNoPipeCanBeHad) {
  const DescriptorLimit lowered(256);
  std::vector<UniqueFd> hoard;
  for (UniqueFd fd; (fd = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)));)
    hoard.push_back(std::move(fd));
  std::erase_if(hoard, [](const UniqueFd& fd) { return fd.Get() < FirstOwnDescriptor(); });
  ASSERT_FALSE(hoard.empty());

  const int64_t before = SplicedBytes();
  for (const bool serverFirst : {false, true}) carryBothWays(GetParam(), serverFirst, "localhost", 8 * kMiB);
  EXPECT_EQ(SplicedBytes(), before);
}

TEST_P(Splice, PassesAResetOnFromEitherSide) {
  for (const bool serverResets : {true, false}) {
    SCOPED_TRACE(serverResets ? "the server resets" : "the client resets");
    RunningProxy proxy(Through(), {}, GetParam());
    Channel<bool> heardAll, serverSawReset;
    const TcpServer server([&](Socket& client) {
      client.Send(std::string(4 * kMiB, 'd'));
      client.Receive(4 * kMiB);
      heardAll.Send(true);
      if (serverResets) {
        client.Reset();
      } else {
        serverSawReset.Send(client.AwaitEnd());
      }
    });
    const int64_t before = SplicedBytes();
    Socket client = proxy.Connect(server.Port());
    client.Receive(4 * kMiB);
    client.Send(std::string(4 * kMiB, 'u'));
    if (serverResets) {
      EXPECT_TRUE(client.AwaitEnd());
    } else {
      // Until then, bytes that it has sent are still on their way, and the reset would drop them.
      ASSERT_TRUE(heardAll.Receive(Patiently()));
      client.Reset();
      EXPECT_EQ(serverSawReset.Receive(Patiently()), true);
    }
    EXPECT_GT(SplicedBytes() - before, 8 * int64_t{kMiB} - kNotSpliced);
    EXPECT_TRUE(proxy.BecomesIdle());
    EXPECT_EQ(proxy.Errors(), "");
  }
}

// The idle limit sees spliced bytes pass: a connection that keeps carrying them stays, and one that has
// stopped ends.
TEST_P(Splice, TheIdleLimitWatchesSplicedBytes) {
  constexpr int kBursts = 12;
  constexpr size_t kBurst = 256 << 10;
  RunningProxy proxy(Through(), {.Limits = {.Idle = 300ms}}, GetParam());
  const TcpServer server([&](Socket& client) {
    for (int burst = 0; burst < kBursts; ++burst) {
      client.Send(std::string(kBurst, 'x'));
      std::this_thread::sleep_for(50ms);  // Six times as long in all as the limit.
    }
    client.AwaitEnd();
  });
  const int64_t before = SplicedBytes();
  Socket client = proxy.Connect(server.Port());
  EXPECT_EQ(client.Receive(kBursts * kBurst).size(), kBursts * kBurst);
  EXPECT_EQ(SplicedBytes() - before, int64_t{kBursts * kBurst});
  EXPECT_TRUE(client.AwaitEnd());
  EXPECT_TRUE(proxy.BecomesIdle());
}

// A connection closed while its pipe holds bytes for a client that reads nothing: the next must not get them,
// on whichever loop it is relayed. The pool's loops take connections in turn, each with pipes of its own, so
// as many are cut as there can be loops and more, one after another, and as many follow.
TEST_P(Splice, ACutConnectionLeavesNothingBehindForTheNext) {
  constexpr int kConnections = 8;  // Twice the most loops that a pool has.
  RunningProxy proxy(Through(), {}, GetParam());
  Channel<bool> stalled;
  const TcpServer firehose([&](Socket& client) {
    client.Pour(200ms);
    stalled.Send(true);
    client.AwaitEnd();
  });
  std::vector<Socket> deaf;
  for (int i = 0; i < kConnections; ++i) {
    deaf.push_back(proxy.Connect(firehose.Port()));
    ASSERT_TRUE(stalled.Receive(Patiently()));
  }
  proxy->CloseConnections();
  ASSERT_TRUE(proxy.BecomesIdle());

  const std::string answer = crypto::RandomBytes(4 * kMiB);
  const TcpServer server([&](Socket& client) { client.Send(answer); });
  for (int i = 0; i < kConnections; ++i) {
    const std::string received = proxy.Connect(server.Port()).ReceiveAll();
    EXPECT_EQ(received.size(), answer.size()) << i;
    EXPECT_TRUE(received == answer) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Loops, Splice, ::testing::Values(RelayLoops::Pool, RelayLoops::Own), NameOf);

}  // namespace
}  // namespace fenwa::proxy
