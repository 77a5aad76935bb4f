#include "proxy/dns/cached_transport.h"

#include <gtest/gtest.h>

#include "proxy/async/loop.h"
#include "proxy/async/task_group.h"
#include "support/expect.h"
#include "support/manual_clock.h"

namespace fenwa::proxy {
namespace {

struct Source final : DnsTransport {
  Task<Result<DnsReply>> Exchange(std::string name, uint16_t) override {
    ++Asked;
    co_await Ready.Wait();
    if (name == "failing.test") co_return Fail("refused");
    DnsReply reply;
    reply.Answer.TTL = 60;
    co_return reply;
  }

  int Asked = 0;
  Event Ready;
};

class CachedDns : public ::testing::Test {
 protected:
  // Runs `step` on the loop, and then whatever it has set going.
  void run(const std::function<void()>& step) {
    loop_->Call(step);
    for (int turn = 0; turn < 4; ++turn) loop_->Call([] {});
  }

  void ask(const std::string& name, uint16_t type = dnsmsg::kTypeA) {
    run([&] { askers_.Spawn(count(name, type)); });
  }

  Task<> count(std::string name, uint16_t type) {
    const Result<DnsReply> reply = co_await cache_.Exchange(name, type);
    answered_ += reply.has_value();
  }

  testing::ManualClock clock_;
  Source source_;
  CachedTransport cache_{source_, clock_};
  int answered_ = 0;
  TaskGroup askers_;
  std::unique_ptr<Loop> loop_ = testing::Must(Loop::Start());
};

TEST_F(CachedDns, KeepsAnswersForTheirLifeAndFailuresNotAtAll) {
  run([&] { source_.Ready.Set(); });
  ask("a.test");
  clock_.Advance(59s);
  ask("a.test");
  EXPECT_EQ(source_.Asked, 1);
  ask("a.test", dnsmsg::kTypeAAAA);
  EXPECT_EQ(source_.Asked, 2);
  clock_.Advance(1s);
  ask("a.test");
  EXPECT_EQ(source_.Asked, 3);
  ask("failing.test");
  ask("failing.test");
  EXPECT_EQ(source_.Asked, 5);
  EXPECT_EQ(answered_, 4);
}

TEST_F(CachedDns, AskersShareAnExchangeAndSurviveTheCancellationOfTheFirst) {
  TaskGroup first;
  run([&] { first.Spawn(count("a.test", dnsmsg::kTypeA)); });
  ask("a.test");
  ask("a.test");
  EXPECT_EQ(source_.Asked, 1);
  run([&] { first.Cancel(); });
  run([&] { source_.Ready.Set(); });
  EXPECT_EQ(source_.Asked, 2);
  EXPECT_EQ(answered_, 2);
}

}  // namespace
}  // namespace fenwa::proxy
