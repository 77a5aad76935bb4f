/*
 * Checks the connection card and the plan box of the home page by changing what the core reports
 * and reading the labels back. Connection status and nodes are edited in the fixture's JSON and
 * reach the page on start or with a clock step, while the account is replaced and reloaded through
 * setAccount. Several labels are joined with slashes, so one comparison covers a whole state. Held
 * requests freeze the moments between a click and its answer.
 */
#include <QJsonArray>

#include "desktop/i18n/format.h"
#include "support/desktop/window_fixture.h"

namespace fenwa::desktop {
namespace {

using namespace std::chrono_literals;
using testing::JsonObject;

class ConnectionCardTest : public testing::WindowTest {
 protected:
  QString state() { return TextOf("statusLine") + '/' + TextOf("state") + '/' + TextOf("node"); }

  void setAccount(const QByteArray& json) {
    // The answer has to be in place before the load, which would otherwise fetch the previous
    // account.
    core.Answer(protocol::kAccount, json);
    model.loadAccount();
  }
};

TEST_F(ConnectionCardTest, ThePowerButtonConnectsAndHoldsEverythingMeanwhile) {
  // The node picked automatically shows only once connected; before that the row gives a general
  // hint and no flag. The flag emoji is taken off the name and shown as an element of its own.
  nodes["auto_now"] = nodes["auto_pick"] = "🇯🇵 日本 01";
  Start();
  EXPECT_EQ(state(), "准备就绪/未连接/自动选择 · 优先使用低延迟节点");
  EXPECT_FALSE(Has("flag"));

  core.Hold(protocol::kConnect);
  Click("power");
  EXPECT_EQ(TextOf("state"), "正在连接…");
  for (const char* control : {"power", "method", "segment-global"})
    EXPECT_FALSE(IsEnabled(control)) << control;

  core.Release(protocol::kConnect);
  EXPECT_EQ(state(), "连接正常/已连接/自动选择 · 日本 01");
  EXPECT_TRUE(Has("flag"));
  EXPECT_EQ(Find("power")->accessibleName(), "断开");
}

TEST_F(ConnectionCardTest, WithoutNodesOneCanDisconnectButNotConnect) {
  nodes["nodes"] = QJsonArray();
  // A running connection keeps the button usable although the list is empty. Once disconnected,
  // there is nothing to connect to and the button goes dead.
  status["state"] = "running";
  Start();
  Click("power");
  EXPECT_EQ(core.Count(protocol::kDisconnect), 1U);
  EXPECT_FALSE(IsEnabled("power"));
}

TEST_F(ConnectionCardTest, ThePlanMattersOnlyWhileDisconnected) {
  nodes["selected"] = "🇭🇰 香港 01";
  Start();
  EXPECT_EQ(state(), "准备就绪/未连接/香港 01");
  const std::pair<QByteArray, QString> cases[] = {
      {"none", "尚未开通套餐/未连接/开通有效套餐并同步节点后即可连接"},
      {"exhausted", "流量已用尽/未连接/续费或重置流量后即可恢复连接"},
      {"expired", "套餐已到期/未连接/续费或重置流量后即可恢复连接"}};
  // The selected node stays set throughout, so each case shows the plan's message taking the place
  // of the node name and hiding its flag.
  for (const auto& [accountState, expected] : cases) {
    setAccount(R"({"state": ")" + accountState + R"("})");
    EXPECT_EQ(state(), expected);
    EXPECT_FALSE(Has("flag"));
  }
  // The account is still the expired one from the last case. The running state alone brings back
  // the normal texts.
  status["state"] = "running";
  clock.Advance(1s);
  EXPECT_EQ(state(), "连接正常/已连接/香港 01");
}

TEST_F(ConnectionCardTest, RatesShowWhileConnectedAndShortenInANarrowEnglishWindow) {
  status["state"] = "running";
  Start();
  clock.Advance(1s);
  // Rates are scaled by 1024: 2048 bytes give 2 KB/s, and 1572864 / 1048576 gives 1.5 MB/s.
  core.Answer(protocol::kTraffic, R"({"up": 2048, "down": 1572864})");
  clock.Advance(1s);
  EXPECT_EQ(TextOf("downRate"), "1.5 MB/s 下载");
  EXPECT_EQ(TextOf("upRate"), "2 KB/s 上传");

  model.settings().set(setting::kLanguage, "en");
  // English at the starting width still has a word beside the rate. Only the smallest window drops
  // it, which makes this check the counterpart of the one after the resize.
  EXPECT_NE(TextOf("upRate"), "2 KB/s");
  Window().resize(Window().minimumSize());
  EXPECT_EQ(TextOf("upRate"), "2 KB/s");

  Click("power");
  EXPECT_EQ(TextOf("downRate"), "0 KB/s");
}

TEST_F(ConnectionCardTest, ModeAndMethodAreStoredInTheCore) {
  nodes["selected"] = "🇭🇰 香港 01";
  Start();
  Click("segment-rule");
  // Pressing the mode already in force sends nothing. A real change sends the selected node along
  // with the mode.
  EXPECT_EQ(core.Count(protocol::kPrefs), 0U);
  Click("segment-global");
  EXPECT_EQ(core.LastBody(protocol::kPrefs), JsonObject(R"({"node": "🇭🇰 香港 01", "mode": "global"})"));
  EXPECT_TRUE(IsChecked("segment-global"));

  Click("method");
  // Texts come in display order, so the neighbouring index shows that the "in use" mark belongs to
  // the system proxy entry.
  EXPECT_EQ(Texts().indexOf("当前使用"), Texts().indexOf("系统代理") + 1);
  core.Hold(protocol::kPrefs);
  Click("切换到 TUN 模式");
  // The dialog closes without waiting for the core, whose answer is still held here.
  EXPECT_FALSE(HasDialog());
  core.Release(protocol::kPrefs);
  EXPECT_EQ(core.LastBody(protocol::kPrefs)["tun"], true);
  EXPECT_TRUE(Texts("method").contains("虚拟网卡"));
  EXPECT_EQ(core.Count(protocol::kConnect), 0U);
}

TEST_F(ConnectionCardTest, ThePlanBoxFollowsTheAccount) {
  const auto lines = [this] { return TextOf("planName") + '/' + TextOf("dates"); };
  core.Refuse(protocol::kAccount, "网络超时");
  // The refusal is scripted first and then held back, so the loading text can be seen before the
  // failure replaces it.
  core.Hold(protocol::kAccount);
  Start();
  EXPECT_EQ(lines(), "正在获取套餐…/");
  core.Release(protocol::kAccount);
  EXPECT_EQ(lines(), "套餐信息暂不可用/网络超时");
  EXPECT_FALSE(Has("renew") || Has("meter"));

  // Markup in the name is reduced to text: tags go, the line break becomes a space and the entity
  // is decoded. No expiry date reads as unlimited, reset day 0 as today, and usage without a total
  // leaves the meter at 0%.
  setAccount(R"({"state": "ok", "plan_name": "<b>A&amp;B</b><br>Pro", "reset_day": 0, "used": 1073741824})");
  EXPECT_EQ(lines(), "A&B Pro/长期有效    重置  今天");
  EXPECT_EQ(TextOf("renew"), "续费套餐");
  EXPECT_EQ(Find("meter")->accessibleName(), "0%");

  // A name made of nothing but markup and blanks falls back to 我的套餐. The usage is 120 GB of 100
  // GB, so the text says 120 while the meter stops at 100%.
  setAccount(R"({"state": "exhausted", "plan_name": "<p> </p>", "expired_at": 1800000000, "reset_day": 3,
                 "no_renew": true, "used": 128849018880, "total": 107374182400})");
  EXPECT_EQ(lines(), "我的套餐/到期  " + Format::date(1800000000) + "    重置  3 天后");
  EXPECT_EQ(TextOf("renew"), "更换套餐");
  EXPECT_EQ(Find("meter")->accessibleName(), "100%");
  for (const char* text : {"120", "共 100 GB", "本周期流量已用尽"})
    EXPECT_TRUE(Texts("planBox").contains(text)) << text;
  Click("plan");
  EXPECT_TRUE(model.navigation().top());

  model.back();
  // Without a plan the old name is ignored, and the box leads to the store instead of opening a
  // page on the stack as above.
  setAccount(R"({"state": "none", "plan_name": "Old"})");
  EXPECT_EQ(lines(), "尚未开通套餐/选购后即可连接全部节点");
  EXPECT_FALSE(Has("meter"));
  Click("plan");
  EXPECT_EQ(model.page(), Page::store);
}

TEST_F(ConnectionCardTest, LongNamesGiveWayInTheSmallestWindow) {
  nodes["nodes"] = QJsonArray{QJsonObject{{"tag", QString("node ").repeated(40)}}};
  nodes["selected"] = QString("node ").repeated(40);
  core.Answer(protocol::kAccount, R"({"plan_name": ")" + QByteArray("plan ").repeated(40) + R"("})");
  Window().resize(Window().minimumSize());
  Start();
  for (const char* name : {"renew", "support", "segment-global"}) {
    // The right edge is measured in window coordinates and must stay 24 pixels inside the window,
    // so a long name has to give up its own width rather than push the controls out.
    EXPECT_LE(Find(name)->mapTo(&Window(), Find(name)->rect().topRight()).x(), Window().width() - 24) << name;
  }
  EXPECT_GT(Find("state")->width(), 100);
}

}  // namespace
}  // namespace fenwa::desktop
