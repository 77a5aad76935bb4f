#include "core/app/nodes/failover.h"

#include "fake_nodes.h"

namespace fenwa::app {
namespace {

class FailoverTest : public UserTest {
 protected:
  FailoverTest() {
    preferences_.SetPrefs("A", "rule");
    nodes_.Select(config::kProxy, "A");
    failover_.SetBackups({"B", "C"}, true);
    failover_.Start();
  }

  // The node in use after that many checks, during which only these nodes answer.
  std::string after(int checks, const Texts& answering) {
    FakeNodes::Times times;
    for (const std::string& tag : answering) times[tag] = 1;
    nodes_.Answering(times);
    while (checks-- > 0) clock_.Tick(30s);
    return nodes_.Current(config::kProxy);
  }

  FakeNodes nodes_;
  Preferences preferences_{store_};
  Failover failover_{preferences_, nodes_, log_, clock_};
};

TEST_F(FailoverTest, KeepsThreeDistinctBackups) {
  failover_.SetBackups({"", "A", "B", "B", "C", "D", "E"}, false);
  const Prefs saved = Preferences(store_).Get();
  EXPECT_THAT(saved.Backups, ElementsAre("B", "C", "D"));
  EXPECT_TRUE(saved.NoFailback);
}

TEST_F(FailoverTest, LeavesAfterThreeFailuresAndReturnsAfterFiveSuccessesInARow) {
  EXPECT_EQ(after(2, {"C"}), "A");
  EXPECT_EQ(after(1, {"A", "C"}), "A");
  EXPECT_EQ(after(2, {"C"}), "A");
  EXPECT_EQ(after(1, {"C"}), "C");
  EXPECT_EQ(failover_.Active(), "C");

  EXPECT_EQ(after(4, {"A", "C"}), "C");
  EXPECT_EQ(after(1, {"C"}), "C");
  EXPECT_EQ(after(4, {"A", "C"}), "C");
  EXPECT_EQ(after(1, {"A", "C"}), "A");
  EXPECT_EQ(failover_.Active(), "");
  EXPECT_THAT(logged(), ElementsAre("节点「A」连不上，已切到「C」", "主用节点「A」恢复了，已切回"));
}

TEST_F(FailoverTest, WalksTheRingFromTheNodeInUse) {
  EXPECT_EQ(after(3, {"B", "C"}), "B");
  EXPECT_EQ(after(3, {"A", "C"}), "C");
  EXPECT_EQ(after(3, {"A", "B"}), "A");
}

TEST_F(FailoverTest, WithoutFailbackFallsToTheAutomaticGroupAndLeavesItForABackup) {
  failover_.SetBackups({"B", "C"}, false);
  EXPECT_EQ(after(3, {"C"}), "C");
  EXPECT_EQ(after(3, {"A"}), config::kAuto);
  EXPECT_EQ(after(6, {"A"}), config::kAuto);
  EXPECT_EQ(after(1, {"A", "B", "C"}), "B");
  EXPECT_THAT(logged(), ElementsAre(::testing::_, "主用和备用节点都连不上，已改用自动选择",
                                    "备用节点「B」可以用了，已从自动选择切过去"));
}

TEST_F(FailoverTest, ProbesNothingWhileStoppedOrWithoutBackups) {
  nodes_.IsRunning = false;
  after(3, {});
  nodes_.IsRunning = true;
  failover_.SetBackups({}, true);
  after(3, {});
  EXPECT_EQ(nodes_.Probes, 0);
}

TEST_F(FailoverTest, ACheckOvertakenByTheUsersChoiceChangesNothing) {
  nodes_.WhileProbing = [&](const std::string& tag) {
    if (tag == "B") failover_.Overrule([&] { return nodes_.Select(config::kProxy, "D"); });
  };
  EXPECT_EQ(after(3, {"B"}), "D");
  EXPECT_EQ(failover_.Active(), "");
  EXPECT_THAT(logged(), IsEmpty());
}

TEST_F(FailoverTest, NewBackupsBringTheTrafficBackToTheNodeThatIsShown) {
  EXPECT_EQ(after(3, {"B"}), "B");
  failover_.SetBackups({"C"}, true);
  EXPECT_EQ(failover_.Active(), "");
  EXPECT_EQ(nodes_.Current(config::kProxy), "A");
}

}  // namespace
}  // namespace fenwa::app
