#include "support/desktop/model_fixture.h"

namespace fenwa::desktop {
namespace {

using namespace protocol;
using testing::JsonObject;
using testing::Settle;

const QString kTokyo = "🇯🇵 日本 01";

class ConnectionTest : public testing::ModelTest {
 protected:
  void startConnected() {
    status["state"] = "running";
    Start();
    clock.Advance(400ms);  // The latency watch of the sign-in ends.
    core.ForgetCalls();
  }
};

TEST_F(ConnectionTest, OneCommandRunsAtATime) {
  nodes["selected"] = kTokyo;
  Start();
  core.Hold(kConnect);
  model.toggleConnect();
  Settle();
  EXPECT_TRUE(model.busy());
  core.ForgetCalls();
  model.toggleConnect();
  model.applyChoice("", "global");
  model.setTunMode(true);
  clock.Advance(2s);
  EXPECT_EQ(core.Count(kConflicts) + core.Count(kPrefs) + core.Count(kStatus), 0);

  core.Release(kConnect);
  EXPECT_TRUE(model.connected() && !model.busy());
  model.toggleConnect();
  EXPECT_EQ(core.Count(kConflicts), 0);
  EXPECT_FALSE(model.connected());
}

TEST_F(ConnectionTest, ARefusedConnectIsShownAndTheStatusReadAgain) {
  Start();
  core.Refuse(kConflicts, "ignored");
  core.Refuse(kConnect, "refused", "busy");
  status["last_error"] = "from the core";
  model.toggleConnect();
  EXPECT_EQ(Toast(), "refused");
  EXPECT_EQ(model.status().last_error, "from the core");
  EXPECT_FALSE(model.busy());

  clock.Advance(3s);
  core.Refuse(kConnect, "expired", "auth");
  model.toggleConnect();
  EXPECT_EQ(Toast(), "");
  EXPECT_TRUE(model.phase() == Phase::auth && !model.busy());
}

TEST_F(ConnectionTest, OtherProxySoftwareIsAskedAboutFirst) {
  Start();
  core.Answer(kConflicts,
              R"({"vpn": ["A", "B"], "tun": ["utun4"], "apps": ["X", "Y"], "proxy": "127.0.0.1:1"})");
  bool windowNeeded = false;
  QObject::connect(&model.connection(), &Connection::windowNeeded, [&] { windowNeeded = true; });
  model.toggleConnect();
  EXPECT_EQ(core.Count(kConnect), 0);
  EXPECT_TRUE(windowNeeded);

  const auto question = std::get<to::Confirm>(model.dialogs().current().value().content);
  const QStringList paragraphs = question.message.str().split("\n\n");
  ASSERT_EQ(paragraphs.size(), 4);
  EXPECT_TRUE(paragraphs[0].contains("「A」「B」") && paragraphs[1].contains("：X、Y。"));
  question.action();
  Settle();
  EXPECT_TRUE(model.connected() && !model.busy());
}

TEST_F(ConnectionTest, ANodeIsSwitchedInPlaceWhenTheCoreCanAndByReconnectingOtherwise) {
  startConnected();
  model.applyChoice(kTokyo, "rule");
  EXPECT_EQ(model.chosenNode(), kTokyo);
  EXPECT_EQ(core.Count(kConnect), 0);

  core.Answer(kSelect, "{}");
  model.applyChoice("", "rule");
  EXPECT_EQ(core.Count(kConnect), 1);

  model.applyChoice("", "global");
  EXPECT_TRUE(core.LastBody(kConnect) == JsonObject(R"({"node": "", "mode": "global", "tun": false})"));
  EXPECT_EQ(core.Count(kSelect), 2);
}

TEST_F(ConnectionTest, ChoicesAreOnlyStoredWhileDisconnected) {
  Start();
  model.applyChoice(kTokyo, "global");
  Settle();
  model.setTunMode(true);
  EXPECT_EQ(Toast(), "已切换到 TUN 模式");
  model.setTunMode(true);
  EXPECT_EQ(core.Count(kPrefs), 2);
  EXPECT_EQ(core.Count(kConnect), 0);

  model.toggleConnect();
  EXPECT_TRUE(core.LastBody(kConnect) == (QJsonObject{{"node", kTokyo}, {"mode", "global"}, {"tun", true}}));
  model.setTunMode(false);
  EXPECT_EQ(core.LastBody(kConnect)["tun"], false);
}

TEST_F(ConnectionTest, TheAutomaticChoiceStandsInForANodeThatIsGone) {
  nodes["selected"] = "gone";
  nodes["auto_pick"] = "also gone";
  nodes["auto_now"] = kTokyo;
  startConnected();
  EXPECT_EQ(model.chosenNode(), "");
  EXPECT_EQ(model.autoShown().value().tag, kTokyo);
}

TEST_F(ConnectionTest, RatesFollowTheCountersAndAreNeverNegative) {
  startConnected();
  const auto ratesAt = [&](int up, int down) {
    core.Answer(kTraffic, QString(R"({"up": %1, "down": %2})").arg(up).arg(down).toUtf8());
    clock.Advance(1s);
    return std::pair(model.upRate(), model.downRate());
  };
  EXPECT_EQ(ratesAt(500, 2000), std::pair(500.0, 2000.0));
  EXPECT_EQ(ratesAt(100, 9000), std::pair(0.0, 0.0));
  EXPECT_EQ(ratesAt(300, 9500), std::pair(200.0, 500.0));
  EXPECT_EQ(ratesAt(400, 100), std::pair(0.0, 0.0));
  EXPECT_EQ(core.Count(kNodes), 2);
}

TEST_F(ConnectionTest, TheUsersLatencyTestIsAnnouncedUntilItEnds) {
  startConnected();
  EXPECT_EQ(Toast(), "");
  nodes["testing"] = true;
  model.testLatency();
  clock.Advance(10s);
  EXPECT_EQ(Toast(), "正在测试延迟…");
  nodes["testing"] = false;
  clock.Advance(400ms);
  EXPECT_EQ(Toast(), "延迟测试完成");
}

TEST_F(ConnectionTest, ALatencyTestThatDidNotStartShowsWhy) {
  Start();
  core.Refuse(kLatency, "no nodes");
  model.testLatency();
  clock.Advance(2s);
  EXPECT_EQ(Toast(), "no nodes");
}

TEST_F(ConnectionTest, AFailedNodeUpdateDoesNotLookBusyForEver) {
  Start();
  core.Refuse(kNodesUpdate, "no network");
  model.updateNodes();
  EXPECT_TRUE(model.nodes().updating);
  EXPECT_EQ(Toast(), "no network");
  EXPECT_FALSE(model.nodes().updating);
}

TEST_F(ConnectionTest, TheAccountIsReadAgainOnlyWhenOldAndLookedAt) {
  core.AnswerCached(kAccount, R"({"email": "cached@example.com"})");
  core.Refuse(kAccount, "panel down");
  startConnected();
  EXPECT_EQ(model.account().value().email, "cached@example.com");

  clock.Skip(299s);
  model.navigate(Page::account);
  EXPECT_EQ(core.Count(kAccount), 0);
  clock.Skip(1s);
  model.navigate(Page::connect);
  EXPECT_EQ(core.Count(kAccount), 1);

  model.push(to::Notices());
  clock.Skip(10min);
  clock.Advance(30s);
  EXPECT_EQ(core.Count(kAccount), 1);
  model.back();
  clock.Advance(30s);
  EXPECT_EQ(core.Count(kAccount), 2);
}

class AdvancedStoreTest : public ConnectionTest {
 protected:
  AdvancedStoreTest() { core.Answer(kAdvanced, R"({"settings": {"chain_enabled": true}})"); }

  Task<> savePort(int port) {
    return model.advanced().save([port](AdvancedSettings& settings) { settings.lan_port = port; });
  }
  Task<> saveSharing() {
    return model.advanced().save([](AdvancedSettings& settings) { settings.lan_share = true; });
  }
  AdvancedSettings shown() { return model.advanced().state().value().settings; }
};

TEST_F(AdvancedStoreTest, ARefusedSaveIsTakenBackAndDoesNotGoOutWithTheNext) {
  Start();
  model.advanced().load();
  Settle();
  core.Refuse(kSetAdvanced, "port in use");
  core.Hold(kSetAdvanced);
  model.request(&model, savePort(1));
  saveSharing();
  EXPECT_TRUE(shown().lan_port == 1 && shown().lan_share);
  EXPECT_EQ(core.Count(kSetAdvanced), 1);

  core.Answer(kSetAdvanced, "{}");
  core.Release(kSetAdvanced);
  EXPECT_EQ(Toast(), "port in use");
  EXPECT_TRUE(shown() == (AdvancedSettings{.chain_enabled = true, .lan_share = true}));
  EXPECT_EQ(core.LastBody(kSetAdvanced)["lan_port"], 7890);
  EXPECT_EQ(core.Count(kConnect), 0);
}

TEST_F(AdvancedStoreTest, ASaveKeepsWhatTheCoreHoldsAndOutlastsAnEarlierLoad) {
  Start();
  core.Hold(kAdvanced);
  model.advanced().load();
  savePort(2000);
  core.ReleaseOne(kAdvanced, 1);
  core.Release(kAdvanced);
  EXPECT_EQ(core.LastBody(kSetAdvanced)["chain_enabled"], true);
  EXPECT_EQ(shown().lan_port, 2000);
}

TEST_F(AdvancedStoreTest, ASaveDuringAReconnectIsFollowedByOneMore) {
  startConnected();
  core.Hold(kConnect);
  for (const int port : {2000, 3000, 4000}) savePort(port);
  EXPECT_EQ(core.LastBody(kSetAdvanced)["lan_port"], 4000);
  EXPECT_EQ(core.Count(kConnect), 1);
  core.Release(kConnect);
  EXPECT_EQ(core.Count(kConnect), 2);
}

TEST_F(AdvancedStoreTest, QueuedSavesEndWithTheSignIn) {
  Start();
  core.Hold(kSetAdvanced);
  savePort(2000);
  savePort(3000);
  Settle();
  model.showAuth();
  core.Release(kSetAdvanced);
  EXPECT_EQ(core.Count(kSetAdvanced), 1);
  EXPECT_FALSE(model.advanced().state());
}

}  // namespace
}  // namespace fenwa::desktop
