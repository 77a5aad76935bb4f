#include "proxy/transport/dialer.h"

#include <sys/socket.h>

#include <limits>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "proxy/async/loop.h"
#include "proxy/async/loop_pool.h"
#include "proxy/async/race.h"
#include "support/expect.h"
#include "support/network.h"
#include "support/proxy/sockets.h"

namespace fenwa::proxy {
namespace {

using namespace fenwa::testing;

constexpr size_t kAlwaysBusy = 0;
constexpr size_t kNeverBusy = std::numeric_limits<size_t>::max();

// A dialer as an instance has it, made and used on a loop of its own with a pool beside it, and either busy
// enough that the pool makes every connection or never.
class Dialing : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    home_->Call([&] {
      pool_ = Must(LoopPool::Start(2, GetParam()));
      dialer_ = std::make_unique<Dialer>("", pool_.get());
    });
  }
  void TearDown() override {
    home_->Call([&] {
      dialer_.reset();
      pool_.reset();
    });
  }

  template <class T>
  Result<T> run(const std::function<Task<Result<T>>()>& start) {
    return home_->Await<T>(Context().WithTimeout(10s), start);
  }

  Task<Result<StreamPtr>> dial(uint16_t port) {
    return dialer_->Connect(Endpoint{*IP::Parse("127.0.0.1"), port});
  }

  std::unique_ptr<Loop> home_ = Must(Loop::Start());
  std::unique_ptr<LoopPool> pool_;
  std::unique_ptr<Dialer> dialer_;
};

INSTANTIATE_TEST_SUITE_P(Loops, Dialing, ::testing::Values(kAlwaysBusy, kNeverBusy),
                         [](const auto& info) { return info.param == kAlwaysBusy ? "Busy" : "Idle"; });

// The connection belongs to the caller's loop, wherever it was made: a wait on it ends there. A failure keeps
// its words.
TEST_P(Dialing, GivesTheCallerAWorkingConnectionOrTheFailure) {
  const TcpServer slowEcho([](Socket& client) {
    const std::string heard = client.Receive(4);
    std::this_thread::sleep_for(50ms);  // So that the caller waits for the answer.
    client.Send(heard);
  });
  const auto answer = run<std::string>([&]() -> Task<Result<std::string>> {
    const std::thread::id home = std::this_thread::get_id();
    auto stream = co_await dial(slowEcho.Port());
    if (!stream) co_return Fail(stream.error());
    if (auto sent = co_await (*stream)->Write("ping"); !sent) co_return Fail(sent.error());
    if (auto heard = co_await (*stream)->Require(4); !heard) co_return Fail(heard.error());
    if (std::this_thread::get_id() != home) co_return Fail("the wait ended on another thread");
    co_return std::string((*stream)->Peek());
  });
  ASSERT_TRUE(answer) << answer.error().Message;
  EXPECT_EQ(*answer, "ping");

  const uint16_t closed = FreePort();
  const auto refused = run<StreamPtr>([&] { return dial(closed); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message, fmt::format("dial tcp 127.0.0.1:{}: connection refused", closed));
}

// A listener whose queue is full drops the next handshake's first packet, so that connection waits.
TEST_P(Dialing, ADialCutShortClosesItsSocket) {
  const uint16_t port = FreePort();
  const UniqueFd listener = BoundSocket(SOCK_STREAM, "127.0.0.1", port);
  ASSERT_EQ(::listen(listener.Get(), 0), 0);
  const Socket queued = Socket::Tcp(port);
  const size_t before = OpenDescriptors();

  const auto cut = run<StreamPtr>([&] { return WithTimeout(100ms, dial(port)); });
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().Message, "i/o timeout");
  EXPECT_TRUE(Eventually([&] { return OpenDescriptors() == before; })) << OpenDescriptors() << " open";
}

}  // namespace
}  // namespace fenwa::proxy
