#include "proxy/async/loop_pool.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "base/defer.h"
#include "proxy/async/race.h"
#include "support/expect.h"

namespace fenwa::proxy {
namespace {

using testing::Must;
using ThreadId = std::thread::id;

Task<> noteThread(std::shared_ptr<ThreadId> where) {
  co_await Sleep(10ms);
  *where = std::this_thread::get_id();
}

// Runs until it is cancelled, and tells on which thread that happened.
Task<> forever(std::shared_ptr<std::promise<ThreadId>> gone) {
  const Defer tell([gone] { gone->set_value(std::this_thread::get_id()); });
  co_await Sleep(1h);
}

Task<> noteRun(bool& ran) {
  ran = true;
  co_return;
}

Task<Result<bool>> handOver(Loop& there, Task<> work) {
  RunOn handing(there, std::move(work));
  co_return co_await handing;
}

// Tells the caller a number before it answers one, and another as it ends, whether answering or cancelled.
Task<int> tellAndAnswer(WayBack back, int* told, std::shared_ptr<std::promise<void>> cancelled) {
  // Locals, since with g++ 12 a lambda that copies a coroutine's parameter may get it wrong.
  const WayBack way = std::move(back);
  int* const count = told;
  const auto ending = std::move(cancelled);
  way.Tell([count] { *count += 1; });
  const Defer late([&way, &ending, count] {
    way.Tell([count] { *count += 10; });
    if (ending) ending->set_value();
  });
  co_await Sleep(ending ? 1h : 10ms);
  co_return 42;
}

Task<Result<std::optional<int>>> answerOf(Loop& there, int* told,
                                          std::shared_ptr<std::promise<void>> cancelled) {
  RunOn<int> handing(there);
  handing.Start(tellAndAnswer(handing.Back(), told, cancelled));
  co_return co_await handing;
}

Task<Result<bool>> stopAfter(Duration span, LoopPool& pool) {
  co_await Sleep(span);
  pool.Stop();
  co_await Sleep(1h);
  co_return true;
}

// A pool made and used on a loop of its own, as an instance's is.
class LoopPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_->Call([&] { pool_ = Must(LoopPool::Start(2, 0)); });
  }
  void TearDown() override {
    home_->Call([&] { pool_.reset(); });
  }

  template <class T>
  Result<T> run(const std::function<Task<Result<T>>()>& start) {
    return home_->Await<T>(Context().WithTimeout(10s), start);
  }

  // The thread of a loop of the pool.
  Task<ThreadId> threadOf(Loop& loop) {
    const auto where = std::make_shared<ThreadId>();
    co_await RunOn(loop, noteThread(where));
    co_return *where;
  }

  std::unique_ptr<Loop> home_ = Must(Loop::Start());
  std::unique_ptr<LoopPool> pool_;
};

TEST_F(LoopPoolTest, RunsWorkOnEachLoopInTurnAndWaitsForItsEnd) {
  const auto threads = run<std::vector<ThreadId>>([&]() -> Task<Result<std::vector<ThreadId>>> {
    std::vector<ThreadId> seen{std::this_thread::get_id()};
    for (int i = 0; i < 3; ++i) seen.push_back(co_await threadOf(pool_->Next()));
    co_return seen;
  });
  ASSERT_TRUE(threads) << threads.error().Message;
  const std::vector<ThreadId>& seen = *threads;
  EXPECT_NE(seen[1], ThreadId());
  EXPECT_NE(seen[1], seen[0]);
  EXPECT_NE(seen[2], seen[0]);
  EXPECT_NE(seen[2], seen[1]);
  EXPECT_EQ(seen[3], seen[1]);
}

TEST_F(LoopPoolTest, CancellingTheCallerCancelsTheWorkOnItsOwnLoop) {
  const auto gone = std::make_shared<std::promise<ThreadId>>();
  std::future<ThreadId> ended = gone->get_future();
  std::optional<ThreadId> there;
  const auto waited = run<bool>([&]() -> Task<Result<bool>> {
    Loop& loop = pool_->Next();
    there = co_await threadOf(loop);
    co_return co_await WithTimeout(50ms, handOver(loop, forever(gone)));
  });
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().Message, "i/o timeout");
  ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(ended.get(), there);
}

// Waking a sleeping loop for each piece of work costs more than the piece: while the first loop is not busy,
// it takes all.
TEST_F(LoopPoolTest, TheFirstLoopThatIsNotBusyTakesTheWork) {
  std::unique_ptr<LoopPool> unhurried;
  home_->Call([&] { unhurried = Must(LoopPool::Start(2, 1000)); });
  const auto threads = run<std::vector<ThreadId>>([&]() -> Task<Result<std::vector<ThreadId>>> {
    std::vector<ThreadId> seen;
    for (int i = 0; i < 3; ++i) seen.push_back(co_await threadOf(unhurried->Next()));
    co_return seen;
  });
  home_->Call([&] { unhurried.reset(); });
  ASSERT_TRUE(threads) << threads.error().Message;
  EXPECT_EQ(threads->at(1), threads->at(0));
  EXPECT_EQ(threads->at(2), threads->at(0));
}

// The answer comes back with what was told on the way; what is told once the caller has stopped waiting is
// dropped, since it may use what the caller held.
TEST_F(LoopPoolTest, BringsBackTheAnswerAndNewsOnlyWhileTheCallerWaits) {
  int told = 0;
  const auto answered = run<std::optional<int>>([&]() -> Task<Result<std::optional<int>>> {
    auto answer = co_await answerOf(pool_->Next(), &told, nullptr);
    if (told != 11) co_return Fail("the news came late");
    co_return answer;
  });
  ASSERT_TRUE(answered) << answered.error().Message;
  EXPECT_EQ(answered->value_or(0), 42);

  told = 0;
  const auto cancelled = std::make_shared<std::promise<void>>();
  std::future<void> gone = cancelled->get_future();
  const auto waited = run<std::optional<int>>([&]() -> Task<Result<std::optional<int>>> {
    co_return co_await WithTimeout(50ms, answerOf(pool_->Next(), &told, cancelled));
  });
  EXPECT_FALSE(waited);
  ASSERT_EQ(gone.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(home_->Call([] {}));  // After what the work told as it ended.
  EXPECT_TRUE(home_->Call([] {}));
  EXPECT_EQ(told, 1);
}

// Whoever waits for work is not left waiting when the pool stops first, and work handed over after that never
// runs.
TEST_F(LoopPoolTest, AStoppedPoolEndsEveryWaitForItsWork) {
  const auto gone = std::make_shared<std::promise<ThreadId>>();
  std::future<ThreadId> ended = gone->get_future();
  const auto waited = run<bool>([&]() -> Task<Result<bool>> {
    co_return co_await Race(handOver(pool_->Next(), forever(gone)), stopAfter(20ms, *pool_));
  });
  ASSERT_TRUE(waited) << waited.error().Message;
  EXPECT_FALSE(*waited);
  ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
  EXPECT_NE(ended.get(), ThreadId());

  bool ran = false;
  const auto late =
      run<bool>([&]() -> Task<Result<bool>> { co_return co_await handOver(pool_->Next(), noteRun(ran)); });
  ASSERT_TRUE(late);
  EXPECT_FALSE(*late);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace fenwa::proxy
