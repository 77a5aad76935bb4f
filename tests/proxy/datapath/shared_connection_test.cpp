#include "proxy/outbound/shared_connection.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "proxy/async/event.h"
#include "proxy/async/loop.h"
#include "support/expect.h"

namespace fenwa::proxy {
namespace {

using testing::Must;

// A connection with room for `Room` dials, each of which the test ends by hand.
struct Connection {
  int Number = 0;
  int Room = 2;
  int Carried = 0;
  bool Ended = false;
  bool Quiet = false;  // Its server has stopped answering.
  int Probes = 0;
  Event Over;

  bool Closed() const { return Ended; }
  bool Stalled() const { return Quiet; }
  bool Full() const { return Carried >= Room; }
  bool Idle() const { return Carried == 0; }
  void Close() { End(); }
  void Probe() { ++Probes; }
  Task<> WaitClosed() { return Over.Wait(); }
  // It ends, of itself or closed.
  void End() {
    Ended = true;
    Over.Set();
  }
};

class SharedConnectionTest : public ::testing::Test {
 protected:
  SharedConnectionTest() {
    loop_->Call([this] {
      tasks_.emplace();
      shared_.emplace(1s, [this]() -> Task<Result<std::shared_ptr<Connection>>> {
        if (refuse_) co_return Fail("refused");
        auto made = std::make_shared<Connection>();
        made->Number = ++made_;
        co_return made;
      });
    });
  }
  ~SharedConnectionTest() override {
    loop_->Call([this] {
      tasks_.reset();
      shared_.reset();
    });
  }

  // The connection that a dial is given now, which the dial takes room on, as a stream does.
  std::shared_ptr<Connection> dial() {
    return Must(loop_->Await<std::shared_ptr<Connection>>(
        Context().WithTimeout(5s), [this]() -> Task<Result<std::shared_ptr<Connection>>> {
          auto got = co_await shared_->Get();
          if (got) ++(*got)->Carried;
          co_return got;
        }));
  }
  void end(const std::shared_ptr<Connection>& on) {
    loop_->Call([&] { --on->Carried; });
  }
  size_t open() {
    size_t count = 0;
    loop_->Call([&] { count = shared_->Connections().size(); });
    return count;
  }

  std::unique_ptr<Loop> loop_ = Must(Loop::Start());
  int made_ = 0;
  bool refuse_ = false;  // The server takes no more connections.
  std::optional<SharedConnection<Connection>> shared_;
  std::optional<TaskGroup> tasks_;
};

TEST_F(SharedConnectionTest, FillsEachConnectionBeforeTheNextAndClosesTheIdleExtras) {
  const auto first = dial();
  EXPECT_EQ(dial(), first);
  // No room left there: a second connection, and the first one's dials go on.
  const auto second = dial();
  EXPECT_EQ(second->Number, 2);
  EXPECT_FALSE(first->Ended);
  // Room again on the first, which is filled first.
  end(first);
  EXPECT_EQ(dial(), first);
  EXPECT_EQ(dial(), second);
  EXPECT_EQ(dial()->Number, 3);

  // Once the second carries nothing while the first has room, it is closed; the first stays, idle or not.
  end(second);
  end(second);
  end(first);
  EXPECT_EQ(dial(), first);
  EXPECT_TRUE(second->Ended);
  EXPECT_EQ(open(), 2u);
}

TEST_F(SharedConnectionTest, ReplacesAStalledOrClosedConnectionAndNoOther) {
  const auto first = dial();
  end(first);
  loop_->Call([&] { first->Quiet = true; });
  const auto second = dial();
  EXPECT_EQ(second->Number, 2);
  EXPECT_TRUE(first->Ended);
  EXPECT_EQ(dial(), second);

  // One that closed of itself is replaced too.
  loop_->Call([&] { second->End(); });
  EXPECT_EQ(dial()->Number, 3);
  EXPECT_EQ(open(), 1u);
}

TEST_F(SharedConnectionTest, ADialWaitsForRoomWhereNoOtherConnectionCanBeMade) {
  const auto first = dial();
  EXPECT_EQ(dial(), first);
  loop_->Call([&] { refuse_ = true; });
  EXPECT_EQ(dial(), first);
  loop_->Call([&] { first->End(); });
  EXPECT_FALSE(loop_->Await<std::shared_ptr<Connection>>(Context().WithTimeout(5s),
                                                         [this] { return shared_->Get(); }));
}

TEST_F(SharedConnectionTest, DialsThatWaitForRoomAreSpreadOverTheConnectionsEachOfWhichIsAsked) {
  constexpr size_t kMost = SharedConnection<Connection>::kMostConnections;
  std::vector<std::shared_ptr<Connection>> all;
  for (size_t i = 0; i < 2 * kMost; ++i) {
    if (auto got = dial(); all.empty() || all.back() != got) all.push_back(got);
  }
  ASSERT_EQ(all.size(), kMost);
  EXPECT_EQ(all.front()->Probes, 0);
  // None has room, and no more may be made: each is given in turn, whose server is asked whether it is alive.
  std::set<int> given;
  for (size_t i = 0; i < kMost; ++i) given.insert(dial()->Number);
  EXPECT_EQ(given.size(), kMost);
  loop_->Call([&] {
    for (const auto& each : all) EXPECT_GE(each->Probes, 1) << each->Number;
  });
}

TEST_F(SharedConnectionTest, AConnectionThatEndsOfItselfHasTheOthersAskedAtOnce) {
  std::vector<std::shared_ptr<Connection>> all;
  for (int i = 0; i < 6; ++i) {
    if (auto got = dial(); all.empty() || all.back() != got) all.push_back(got);
  }
  ASSERT_EQ(all.size(), 3u);
  // Its server has gone: without waiting for another dial, it loses its place and the others are asked.
  loop_->Call([&] { all[1]->End(); });
  EXPECT_TRUE(testing::Eventually([&] {
    bool asked = false;
    loop_->Call([&] { asked = all[0]->Probes == 1 && all[2]->Probes == 1; });
    return asked;
  }));
  EXPECT_EQ(open(), 2u);
}

TEST_F(SharedConnectionTest, DialsThatWaitForAConnectionShareItsRoomAndMakeTheNext) {
  // Five dials at once: the first connection takes two of them, the next two more, the third the last.
  std::vector<int> numbers(5);
  loop_->Call([&] {
    for (int& number : numbers) {
      tasks_->Spawn([](SharedConnection<Connection>& shared, int& number) -> Task<> {
        auto got = co_await shared.Get();
        ++(*got)->Carried;
        number = (*got)->Number;
      }(*shared_, number));
    }
  });
  ASSERT_TRUE(testing::Eventually([&] {
    bool done = false;
    loop_->Call([&] { done = std::ranges::count(numbers, 0) == 0; });
    return done;
  }));
  std::ranges::sort(numbers);
  EXPECT_EQ(numbers, (std::vector{1, 1, 2, 2, 3}));
}

}  // namespace
}  // namespace fenwa::proxy
