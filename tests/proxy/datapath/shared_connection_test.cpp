#include "proxy/outbound/shared_connection.h"

#include <optional>

#include "proxy/async/loop.h"
#include "support/expect.h"

namespace fenwa::proxy {
namespace {

using testing::Must;

// A connection whose dials the test lets time out or answer.
struct Connection {
  int Number = 0;
  bool Ended = false;
  StallCount Dials;

  bool Closed() const { return Ended; }
  bool Stalled() const { return Dials.Stalled(); }
  void Close() { Ended = true; }
};

class SharedConnectionTest : public ::testing::Test {
 protected:
  SharedConnectionTest() {
    loop_->Call([this] {
      shared_.emplace(1s, [this]() -> Task<Result<std::shared_ptr<Connection>>> {
        co_return std::make_shared<Connection>(Connection{.Number = ++made_});
      });
    });
  }
  ~SharedConnectionTest() override {
    loop_->Call([this] { shared_.reset(); });
  }

  // The connection that a dial is given now.
  std::shared_ptr<Connection> get() {
    return Must(loop_->Await<std::shared_ptr<Connection>>(Context().WithTimeout(5s),
                                                          [this] { return shared_->Get(); }));
  }
  void dials(const std::shared_ptr<Connection>& on, std::initializer_list<bool> answered) {
    loop_->Call([&] {
      for (const bool each : answered) each ? on->Dials.Answered() : on->Dials.TimedOut();
    });
  }

  std::unique_ptr<Loop> loop_ = Must(Loop::Start());
  int made_ = 0;
  std::optional<SharedConnection<Connection>> shared_;
};

TEST_F(SharedConnectionTest, ReplacesAConnectionOnWhichDialsKeepTimingOut) {
  const auto first = get();
  EXPECT_EQ(get(), first);
  // An answer between time-outs shows the connection still works.
  dials(first, {false, false, true, false, false});
  EXPECT_EQ(get(), first);
  EXPECT_FALSE(first->Ended);

  dials(first, {false});
  const auto second = get();
  EXPECT_EQ(second->Number, 2);
  EXPECT_TRUE(first->Ended);
  EXPECT_EQ(get(), second);

  // One that closed of itself is replaced too.
  loop_->Call([&] { second->Ended = true; });
  EXPECT_EQ(get()->Number, 3);
}

}  // namespace
}  // namespace fenwa::proxy
