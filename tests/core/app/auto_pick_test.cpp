#include "core/app/nodes/auto_pick.h"

#include <future>

#include "fake_nodes.h"

namespace fenwa::app {
namespace {

TEST(RaceTest, WaitsForTheOthersOnlyForTheGrace) {
  const std::pair<uint16_t, Duration> cases[] = {{300, 50ms}, {800, 80ms}};
  for (const auto& [first, grace] : cases) {
    for (const bool inTime : {true, false}) {
      ManualClock clock;
      const UrlTest test = [&, first = first](const Context& ctx,
                                              const std::string& tag) -> Result<uint16_t> {
        if (tag == "first") return first;
        if (tag == "current" && clock.Sleep(ctx, grace - 1ms) && inTime) return first + 40;
        ctx.Wait();
        return Fail("cancelled");
      };
      auto race = std::async(std::launch::async, [&] {
        return RaceNodes({}, clock, {NodeAt("silent"), NodeAt("current"), NodeAt("first")}, "current", test);
      });
      clock.WaitForSleepers(2);
      clock.Advance(inTime ? grace - 1ms : grace);
      EXPECT_EQ(race.get().value().Tag, inTime ? "current" : "first");
    }
  }
}

class AutoPickTest : public UserTest {
 protected:
  AutoPickTest() {
    log_.SetVerbose(true);
    Must(session_.SignIn("token"));
    startCore();
  }

  void startCore() {
    const auto profile = std::make_shared<const sub::Profile>(
        sub::Profile{{NodeAt("notice", "127.0.0.1"), NodeAt("A"), NodeAt("B")}});
    pick_.emplace(store_, session_, [profile] { return profile; }, nodes_, log_, clock_);
  }
  bool repickWith(FakeNodes::Times times) {
    nodes_.Answering(std::move(times));
    return pick_->Repick({}, "test");
  }
  [[nodiscard]] bool settlesOn(const std::string& tag) {
    return Eventually([&] { return nodes_.Current(config::kAuto) == tag && !pick_->Get().Testing; });
  }
  // How many minutes pass until the next re-pick; 0 when none comes within an hour.
  int minutesToRepick() {
    const int rounds = nodes_.Rounds;
    for (int minutes = 1; minutes <= 60; ++minutes) {
      clock_.Tick(1min);
      EXPECT_TRUE(Eventually([&] { return !pick_->Get().Testing; }));
      if (nodes_.Rounds != rounds) return minutes;
    }
    return 0;
  }

  FakeNodes nodes_;
  Session session_{store_};
  std::optional<AutoPick> pick_;
};

TEST_F(AutoPickTest, PicksTheFastestThenKeepsItWhileItAnswers) {
  EXPECT_TRUE(repickWith({{"notice", 1}, {"A", 90}, {"B", 80}}));
  EXPECT_TRUE(repickWith({{"A", 10}, {"B", 80}}));
  EXPECT_FALSE(repickWith({}));
  EXPECT_EQ(nodes_.Current(config::kAuto), "B");
  EXPECT_TRUE(repickWith({{"B", 80}}));
  EXPECT_THAT(logged(),
              ElementsAre("自动选择：B（80 ms，test）", "自动选择：没有节点响应（test），先保持当前节点",
                          "自动选择：节点恢复响应，继续用 B"));

  startCore();
  EXPECT_EQ(pick_->Get().Pick, "B");
  session_.Logout();
  EXPECT_FALSE(repickWith({{"A", 10}}));
}

TEST_F(AutoPickTest, TheFirstStartOfTheEngineRepicks) {
  nodes_.Answering({{"A", 10}});
  pick_->AfterStart();
  ASSERT_TRUE(settlesOn("A"));
  nodes_.Select(config::kAuto, "B");
  pick_->AfterStart();
  EXPECT_EQ(nodes_.Current(config::kAuto), "A");
  pick_.reset();
  EXPECT_EQ(nodes_.Rounds, 1);
}

TEST_F(AutoPickTest, RetriesLessAndLessOftenAndOnlyWhileInUse) {
  pick_->Start();
  repickWith({});
  // The first whole minute after 30, 60, 120, 240, 300 and 300 s.
  for (const int minutes : {1, 2, 3, 5, 6, 6}) EXPECT_EQ(minutesToRepick(), minutes);
  nodes_.Select(config::kProxy, "A");
  EXPECT_EQ(minutesToRepick(), 0);
}

TEST_F(AutoPickTest, RepicksAfterHalfAnHourOnlyWhenTrafficHasFlowed) {
  pick_->Start();
  repickWith({{"A", 10}});
  nodes_.Traffic = 1;
  EXPECT_EQ(minutesToRepick(), 30);
  EXPECT_EQ(minutesToRepick(), 0);
}

TEST_F(AutoPickTest, ThreeFailuresInHalfAMinuteQuestionThePick) {
  const auto fail = [&](int times) {
    while (times-- > 0) pick_->NoteProxyFailure();
  };
  repickWith({{"A", 10}});
  fail(2);
  clock_.Advance(30s);
  fail(2);
  nodes_.Select(config::kProxy, "A");
  fail(5);
  nodes_.Select(config::kProxy, config::kAuto);
  EXPECT_EQ(nodes_.Probes, 0);

  nodes_.Answering({{"B", 10}});
  fail(1);
  ASSERT_TRUE(settlesOn("B"));
  EXPECT_EQ(logged().back(), "自动选择：B（10 ms，节点「A」连不上）");

  // A pick that still answers stays, and is not asked again at once.
  fail(9);
  pick_.reset();
  EXPECT_EQ(nodes_.Probes, 2);
  EXPECT_EQ(nodes_.Rounds, 2);
}

TEST_F(AutoPickTest, ABurstOfNetworkChangesRepicksOnceUnlessThePickIsFresh) {
  repickWith({{"A", 10}});
  nodes_.Answering({{"B", 10}});
  clock_.Advance(1min);
  for (int change = 0; change < 3; ++change) {
    pick_->NetworkChanged();
    clock_.Tick(2s);
  }
  EXPECT_EQ(nodes_.Rounds, 1);
  clock_.Advance(1s);
  ASSERT_TRUE(settlesOn("B"));

  pick_->NetworkChanged();
  clock_.WaitForSleepers();
  clock_.Advance(3s);
  pick_.reset();
  EXPECT_EQ(nodes_.Rounds, 2);
}

}  // namespace
}  // namespace fenwa::app
