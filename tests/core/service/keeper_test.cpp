/*
 * Moves a manual clock by hand and checks which users a Keeper tries to connect. The fixture gives
 * the Keeper a callback that notes the uid in tried_ and then answers with whatever connect_ holds
 * at that moment, so a test can change the outcome between rounds. A restart is acted out by
 * building a new Keeper over the same store, so what was saved carries over and what was in memory
 * does not.
 */
#include "core/service/keeper.h"

#include <gmock/gmock.h>

#include "support/environment.h"
#include "support/expect.h"
#include "support/manual_clock.h"

namespace fenwa::service {
namespace {

using namespace fenwa::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class KeeperTest : public ::testing::Test {
 protected:
  void SetUp() override { restart(); }

  void restart() {
    keeper_.emplace(store_, clock_, [this](uid_t uid, const std::function<bool()>& stillWanted) {
      tried_.push_back(uid);
      return connect_(stillWanted);
    });
    clock_.WaitForSleepers();
  }

  void keep(uid_t uid) {
    Must(keeper_->SetEnabled(uid, true));
    keeper_->UserConnected(uid);
  }

  // tried_ has no lock, so reading it here relies on Tick returning after the tries of that round
  // are done.
  std::vector<uid_t> round() {
    tried_.clear();
    clock_.Tick(10s);
    return tried_;
  }

  TempDir folder_;
  store::Store store_{folder_.Path()};
  ManualClock clock_;
  std::vector<uid_t> tried_;
  std::function<Result<>(const std::function<bool()>&)> connect_ = [](const auto&) { return Result<>(); };
  // Declared last so that it is destroyed first, since its callback uses the members above.
  std::optional<Keeper> keeper_;
};

TEST_F(KeeperTest, KeepsOnlyUsersWhoAskedAndAreMeantToBeConnected) {
  keep(1);
  Must(keeper_->SetEnabled(2, true));
  keeper_->UserConnected(3);
  EXPECT_THAT(round(), ElementsAre(1));
  Must(keeper_->SetEnabled(3, true));
  keeper_->UserDisconnected(1);
  EXPECT_THAT(round(), ElementsAre(3));
}

TEST_F(KeeperTest, AfterARestartItConnectsAtOnceThoseItKept) {
  keep(1);
  keep(2);
  keeper_->UserDisconnected(2);
  keeper_->UserConnected(3);
  restart();
  // These tries come from the start itself, before the clock has moved. User 2 is still enabled
  // but had disconnected.
  EXPECT_THAT(tried_, ElementsAre(1));
  EXPECT_TRUE(keeper_->Enabled(2));
  Must(keeper_->SetEnabled(3, true));
  EXPECT_THAT(round(), ElementsAre(1)) << "a connection that was not kept ended with the service";

  folder_.Write("keepalive.bin", "damaged");
  restart();
  EXPECT_THAT(round(), IsEmpty());
}

TEST_F(KeeperTest, WaitsLongerAfterEachFailureUntilOneTrySucceeds) {
  keep(1);
  connect_ = [](const auto&) { return Fail("down"); };
  std::vector<int> seconds;
  for (int now = 10; now <= 250; now += 10) {
    if (!round().empty()) seconds.push_back(now);
  }
  // The gaps are 10, 10, 20, 40, 80 and 80 seconds: the wait doubles, then stays at 80.
  EXPECT_THAT(seconds, ElementsAre(10, 20, 30, 50, 90, 170, 250));

  connect_ = [](const auto&) { return Result<>(); };
  // The try at 330 seconds succeeds, so the next comes 10 seconds later and not 80.
  clock_.Tick(80s);
  EXPECT_THAT(round(), ElementsAre(1));
}

TEST_F(KeeperTest, ADisconnectDuringATryWins) {
  keep(1);
  std::vector<bool> answers;
  connect_ = [&](const auto& stillWanted) {
    answers.push_back(stillWanted());
    // This call from inside the callback would hang if the Keeper held a lock that
    // UserDisconnected needs.
    keeper_->UserDisconnected(1);
    answers.push_back(stillWanted());
    return Result<>();
  };
  round();
  EXPECT_THAT(answers, ElementsAre(true, false));
}

TEST_F(KeeperTest, AChoiceThatCannotBeSavedIsRefused) {
  // This turns keepalive.bin into a folder with something in it, so saving under that name fails.
  folder_.Write("keepalive.bin/in-the-way", "");
  EXPECT_FALSE(keeper_->SetEnabled(1, true));
  EXPECT_FALSE(keeper_->Enabled(1));
}

}  // namespace
}  // namespace fenwa::service
