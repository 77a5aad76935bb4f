/*
 * Checks the settings page and the log page behind it. A typed port passes a range check, then the
 * core's port check, and then goes out with the whole set of advanced settings; holding or
 * refusing those calls stages the late and failed cases. The count of saves shows what got through
 * to the core, and the controls show what the page believes afterwards.
 */
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "support/desktop/window_fixture.h"

namespace fenwa::desktop {
namespace {

using namespace protocol;

class SettingsTest : public testing::WindowTest {
 protected:
  SettingsTest() {
    // The custom rule is there to show that saving a port sends the other settings along with it.
    core.Answer(kAdvanced, R"({"settings": {"lan_share": true, "lan_port": 7890, "custom_rules": [
        {"id": "a", "type": "DOMAIN", "value": "a.test", "target": "block"}]}})");
    core.Answer(kLanCheck, R"({"ok": true})");
  }

  void SubmitPort(const QString& port) {
    Type("lanPort", port);
    Press(Qt::Key_Return);
  }
};

TEST_F(SettingsTest, ThePortIsCheckedBeforeItIsSavedWithTheRest) {
  StartAt(Page::settings);
  // 0 and 65536 lie just outside the range. After each refusal the field goes back to the stored
  // port.
  for (const char* port : {"0", "65536", "80a", ""}) {
    SubmitPort(port);
    EXPECT_EQ(Toast(), "端口应为 1–65535") << port;
    EXPECT_EQ(Find<QLineEdit>("lanPort")->text(), "7890");
  }
  core.Answer(kLanCheck, R"({"ok": false})");
  SubmitPort("80");
  EXPECT_EQ(Toast(), "端口已被其他程序占用");
  EXPECT_EQ(core.Count(kSetAdvanced), 0);

  // A port check that itself fails does not block the save; only a clear "no" does. The signed and
  // padded text is sent as the number 8080.
  core.Refuse(kLanCheck, "no check");
  SubmitPort(" +8080 ");
  EXPECT_EQ(core.LastBody(kSetAdvanced)["lan_port"], 8080);
  EXPECT_EQ(core.LastBody(kSetAdvanced)["custom_rules"][0]["id"], "a");
  EXPECT_TRUE(TextOf("lanAddress").endsWith(":8080"));
}

TEST_F(SettingsTest, APortThatWaitsForItsCheckDoesNotTurnSharingBackOn) {
  core.Hold(kLanCheck);
  StartAt(Page::settings);
  SubmitPort("8080");
  // Sharing goes off while the port waits for its check. The late answer must not bring back the
  // sharing state from when the port was typed.
  Click("lanShare");
  core.Release(kLanCheck);
  EXPECT_EQ(core.Count(kSetAdvanced), 1);
  EXPECT_FALSE(IsChecked("lanShare"));
}

TEST_F(SettingsTest, LeavingThePageSavesATypedPortButSigningOutSavesNothing) {
  core.Hold(kLanCheck);
  StartAt(Page::settings);
  Type("lanPort", "8080");
  // Leaving the page submits the port without Return, and the check answered after the page has
  // gone still leads to the save.
  Click("page-activity");
  core.Release(kLanCheck);
  ASSERT_EQ(core.Count(kSetAdvanced), 1);
  EXPECT_EQ(core.LastBody(kSetAdvanced)["lan_port"], 8080);

  Click("page-settings");
  Type("lanPort", "8081");
  // Going to the sign-in form drops the typed port. Settling first gives an unwanted save the time
  // to show up in the count.
  model.session().showAuth();
  testing::Settle();
  EXPECT_EQ(core.Count(kSetAdvanced), 1);
}

TEST_F(SettingsTest, SwitchesShowWhatReallyHolds) {
  core.Answer(kKeepConnected, R"({"supported": true})");
  core.Refuse(kSetKeepConnected, "不行");
  core.Refuse(kSetAdvanced, "不行");
  StartAt(Page::settings);
  // The core refuses the first two, so they fall back to off and on. The other two do not depend
  // on those refused calls and keep their new state.
  for (const char* name : {"keep", "lanShare", "loginItem", "autoConnect"}) Click(name);
  EXPECT_FALSE(IsChecked("keep"));
  EXPECT_TRUE(IsChecked("lanShare"));
  EXPECT_TRUE(IsChecked("loginItem"));
  EXPECT_TRUE(model.settings().get(setting::kAutoConnect));

  Click("language");
  Choose("English");
  EXPECT_TRUE(Shows("1 custom rules"));
}

TEST_F(SettingsTest, TheLogFollowsTheCoreWhileItIsShown) {
  const auto shown = [this] { return Find<QPlainTextEdit>("lines")->toPlainText(); };
  StartAt(to::Logs());
  EXPECT_EQ(shown(), "暂无异常。");
  // Level 3 reads as a warning and 0 as an error, a line without a source is put down to the
  // kernel, and markup in a message stays plain text.
  core.Answer(
      kLogs,
      R"({"lines": [{"level": 3, "source": "app", "text": "<b>", "at": 0}, {"level": 0, "text": "x", "at": 0}]})");
  clock.Advance(std::chrono::milliseconds(1500));
  EXPECT_TRUE(shown().contains(" [应用·警告] <b>\n") && shown().endsWith(" [内核·错误] x"))
      << shown().toStdString();

  Click("verbose");
  EXPECT_EQ(core.LastBody(kLogsVerbose)["on"], true);
  // The request has gone out, but the box stays unticked as long as nothing from the core says
  // that the mode is on.
  EXPECT_FALSE(IsChecked("verbose"));

  core.Answer(kLogsExport, "the export");
  Click("复制错误信息");
  EXPECT_TRUE(
      testing::SettleUntil([] { return QGuiApplication::clipboard()->text().startsWith("the export"); }));

  Click("back");
  // The calls made so far are cleared, so any request within the next 3 seconds would mean that
  // the closed page is still polling.
  core.ForgetCalls();
  clock.Advance(std::chrono::seconds(3));
  EXPECT_EQ(core.Count(kLogs), 0);
}

}  // namespace
}  // namespace fenwa::desktop
