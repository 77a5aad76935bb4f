#include <QClipboard>
#include <QGuiApplication>

#include "desktop/client/gui_log.h"
#include "desktop/client/wallet_records.h"
#include "desktop/i18n/l.h"
#include "desktop/model/lan_address.h"
#include "support/desktop/model_fixture.h"

namespace fenwa::desktop {
namespace {

using namespace protocol;
using testing::Settle;
using testing::SettleUntil;
using PresentationTest = testing::ModelTest;

TEST_F(PresentationTest, EachToastGetsItsOwnFullTime) {
  model.show("first");
  clock.Advance(1s);
  model.show("second");
  clock.Advance(2599ms);
  EXPECT_EQ(Toast(), "second");
  clock.Advance(1ms);
  EXPECT_EQ(Toast(), "");
}

// What stays on screen while the language changes is worked out again, not kept as it was first shown.
TEST_F(PresentationTest, ATextLeftOnScreenFollowsTheLanguage) {
  model.show("链接已复制"_t);
  const QList<RewardLine> lines = GiftRewards{.expire_days = 7}.lines();
  L::apply("en");
  EXPECT_EQ(Toast(), "Link copied");
  EXPECT_EQ(lines.front().label.str() + " " + lines.front().value.str(), "Subscription time + 7 days");
  L::apply("zh");
  EXPECT_EQ(Toast(), "链接已复制");
}

TEST_F(PresentationTest, SubPagesStackUpUntilTheSidebarIsUsed) {
  model.back();
  model.replace(to::Orders());
  model.push(to::Cashier{"T1"});
  model.replace(to::OrderDetail{"T1"});
  EXPECT_EQ(model.navigation().stack().size(), 2);
  model.back();
  EXPECT_TRUE(std::holds_alternative<to::Orders>(model.navigation().top().value().page));
  model.navigate(model.page());
  EXPECT_FALSE(model.navigation().top());
}

TEST_F(PresentationTest, ADialogIsClosedOnlyByItselfAndALockedOneIsNotReplaced) {
  Dialogs& dialogs = model.dialogs();
  dialogs.show(to::About());
  const quint64 first = dialogs.current().value().id;
  model.offerUpdate({.force = true});
  dialogs.close(first);
  dialogs.show(to::About());
  EXPECT_TRUE(std::holds_alternative<to::Update>(dialogs.current().value().content));
  dialogs.close(dialogs.current()->id);
  EXPECT_FALSE(dialogs.current());
}

TEST_F(PresentationTest, OnlyWebAddressesAreOpened) {
  for (const char* address : {"", "example.com", "HTTPS://example.com", "https://", "file:///etc/passwd",
                              "javascript:alert(1)", "-a Calculator", " https://example.com/支 付?a=%2F\n"}) {
    model.open(address);
  }
  EXPECT_EQ(openedLinks.join(' '), "https://example.com/%E6%94%AF%20%E4%BB%98?a=%2F");
}

TEST_F(PresentationTest, ALinkThatNothingOpensIsOfferedForCopyingHoweverMuchTheOpenerPrints) {
  browserWorks = false;
  tools.Script = [](const Context& ctx, const platform::Command&) {
    return platform::RunProgram(ctx, {"/bin/sh", {"-c", "yes no | head -c 1000000 >&2; exit 1"}});
  };
  model.open("https://example.com/pay");
  ASSERT_TRUE(SettleUntil([&] { return model.dialogs().current().has_value(); }));
  EXPECT_LT(GuiLog::tail(1000).size(), 1000);

  std::get<to::Confirm>(model.dialogs().current()->content).action();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://example.com/pay");
  EXPECT_EQ(Toast(), "链接已复制");
}

class MemoTest : public testing::ModelTest {
 protected:
  void answerWith(const QByteArray& tradeNo) {
    core.Answer(kOrders, R"([{"trade_no": ")" + tradeNo + "\"}]");
  }
  void load(bool force = false) {
    model.memo().load(listing::kOrders, force);
    Settle();
  }

  const QProperty<QString> shown{
      [this] { return model.memo().get(listing::kOrders).value_or(QList<Order>()).value(0).trade_no; }};
};

TEST_F(MemoTest, ShowsTheCoresCopyFirstAndAsksAgainOnlyWhenOld) {
  core.AnswerCached(kOrders, R"([{"trade_no": "cached"}])");
  answerWith("live");
  core.Hold(kOrders);
  load();
  EXPECT_EQ(shown.value(), "cached");
  core.Release(kOrders);
  EXPECT_EQ(shown.value(), "live");

  answerWith("later");
  clock.Skip(300s);
  load();
  EXPECT_EQ(shown.value(), "live");
  clock.Skip(1s);
  load();
  EXPECT_EQ(shown.value(), "later");
  EXPECT_EQ(core.CountCached(kOrders), 1);
}

TEST_F(MemoTest, AnAnswerThatWasOvertakenIsNotStored) {
  core.Hold(kOrders);
  for (const char* tradeNo : {"older", "newer"}) {
    answerWith(tradeNo);
    load(true);
  }
  core.ReleaseOne(kOrders, 1);
  core.ReleaseOne(kOrders);
  EXPECT_EQ(shown.value(), "newer");

  answerWith("from before the change");
  load(true);
  model.memo().markStale(listing::kOrders);
  core.ReleaseOne(kOrders);
  EXPECT_EQ(shown.value(), "newer");
  EXPECT_FALSE(model.memo().isFresh(listing::kOrders));

  load();
  model.memo().forget(listing::kOrders);
  core.ReleaseOne(kOrders);
  EXPECT_EQ(shown.value(), "");
}

TEST(LanAddress, PrefersAPrivateAddressOfAPhysicalInterface) {
  const auto choose = [](const QStringList& entries) {
    QList<LanAddress::Candidate> candidates;
    for (const QString& entry : entries) {
      candidates.append({entry.section(' ', 0, 0), *IP::Parse(entry.section(' ', 1).toStdString())});
    }
    return LanAddress::choose(candidates);
  };
  EXPECT_EQ(choose({"en0 203.0.113.7", "wlp3s0 192.168.1.20", "en5 10.0.0.3"}), "192.168.1.20");
  EXPECT_EQ(choose({"en0 169.254.10.1", "en1 198.19.0.1", "utun3 10.0.0.1", "docker0 172.17.0.1"}), "");
  EXPECT_EQ(choose({"eth0 172.32.0.5", "en1 198.20.0.1"}), "172.32.0.5");
}

}  // namespace
}  // namespace fenwa::desktop
