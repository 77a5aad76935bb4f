/*
 * Tests the parts around the window: the status menu, the shortcuts, starting at login, the
 * single-instance lock and the login entry. The application tests build a second model on the
 * fixture's environment, give it to a delegate, and then look at the menu as text or at the state
 * of the window. Events are settled after each action, since much of the work happens in the event
 * loop.
 */
#include <QApplication>
#include <QFile>
#include <QTest>

#include "desktop/shell/app_delegate.h"
#include "desktop/shell/single_instance.h"
#include "platform/login_item.h"
#include "support/desktop/model_fixture.h"
#include "support/desktop/window_driver.h"

namespace fenwa::desktop {
namespace {

using namespace protocol;
using testing::Settle;

class ApplicationTest : public testing::ModelTest {
 protected:
  // Copies the fixture's environment, so that the new model talks to the same scripted core and
  // clock. Answers needed at startup must be set before this call.
  void launch(bool atLogin = false) {
    testing::InstallDesignOnce();
    Environment environment = model.environment();
    environment.launchedAtLogin = atLogin;
    launched = std::make_unique<AppModel>(environment);
    delegate = std::make_unique<AppDelegate>(*launched);
    Settle();
  }

  // Sends by hand the signal that opening the menu would send, since no menu is popped up here.
  QMenu& openStatusMenu() {
    Settle();
    QMenu& menu = *delegate->statusItem().contextMenu();
    emit menu.aboutToShow();
    return menu;
  }

  // Separators are "-", a disabled item is in brackets and a checked one has a star.
  static QString outline(const QMenu& menu) {
    QStringList items;
    for (const QAction* item : menu.actions()) {
      const QString title = item->isSeparator() ? "-" : item->text() + (item->isChecked() ? "*" : "");
      // The star belongs to the title, so an item both checked and disabled reads "[title*]".
      items << (item->isEnabled() || item->isSeparator() ? title : '[' + title + ']');
    }
    return items.join('|');
  }

  void pressCommand(Qt::Key key) {
    QTest::keyClick(delegate->window().windowHandle(), key, Qt::ControlModifier);
    Settle();
  }

  // The delegate refers to the model and is declared after it, so it is destroyed first.
  std::unique_ptr<AppModel> launched;
  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(ApplicationTest, TheStatusMenuSaysEverythingInPlainText) {
  // Qt reads a single & in a menu as a shortcut mark, so the name appears as A&&B, without its
  // flag. A latency of 42 reads "42 ms", 0 reads as a timeout, and a node without a value shows
  // its name alone.
  nodes = testing::JsonObject(R"({"selected": "🇭🇰 A&B", "latency": {"🇭🇰 A&B": 42, "slow": 0},
                                  "nodes": [{"tag": "🇭🇰 A&B"}, {"tag": "slow"}, {"tag": "new"}]})");
  status["state"] = "running";
  launch();
  // 2097152 / 1024 / 1024 gives 2.0 MB/s, and 2048 / 1024 gives 2 KB/s.
  core.Answer(kTraffic, R"({"up": 2048, "down": 2097152})");
  clock.Advance(1s);

  QMenu& menu = openStatusMenu();
  EXPECT_EQ(
      outline(menu),
      "[Fenwa]|[已连接 · A&&B]|[↓ 2.0 MB/s    ↑ 2 KB/s]|-|断开|-|节点：A&&B|规则模式*|全局模式|延迟测试|-|"
      "打开 Fenwa|设置…|-|退出 Fenwa");
  // Separators count as actions, which makes the node item number 6 and the two modes 7 and 8.
  const QMenu& nodeMenu = *menu.actions()[6]->menu();
  EXPECT_EQ(outline(nodeMenu), "自动选择|-|A&&B · 42 ms*|slow · 超时|new");
  EXPECT_EQ(delegate->statusItem().toolTip(), "Fenwa · 已连接");

  nodeMenu.actions()[4]->trigger();
  EXPECT_EQ(core.LastBody(kSelect)["node"], "new");
  // Triggering a checkable action toggles it, so choosing the current mode again could lose its
  // star.
  menu.actions()[7]->trigger();
  EXPECT_TRUE(outline(openStatusMenu()).contains("|规则模式*|全局模式|"));
  // While the connection is held, the items are disabled but the new mode already has the star.
  core.Hold(kConnect);
  menu.actions()[8]->trigger();
  EXPECT_TRUE(outline(openStatusMenu()).contains("|[断开]|-|[节点：new]|[规则模式]|[全局模式*]|"));

  launched->showAuth();
  EXPECT_EQ(outline(openStatusMenu()), "[Fenwa]|[未连接]|-|打开 Fenwa|设置…|-|退出 Fenwa");
}

TEST_F(ApplicationTest, TheMenusKeysWorkOnlyWhileSignedIn) {
  launch();
  pressCommand(Qt::Key_K);
  pressCommand(Qt::Key_3);
  EXPECT_TRUE(launched->connected() && launched->page() == Page::account);

  launched->showAuth();
  Settle();
  core.ForgetCalls();
  for (const Qt::Key key : {Qt::Key_K, Qt::Key_T, Qt::Key_2}) pressCommand(key);
  // Connecting begins with the conflict check, so a count of zero shows that the key did nothing.
  EXPECT_EQ(core.Count(kConflicts) + core.Count(kLatency), 0);
  EXPECT_EQ(launched->page(), Page::connect);
}

// Off screen there is no tray, so the window keeps out of sight by staying in the task bar.
TEST_F(ApplicationTest, StartedByTheLoginItConnectsOutOfSightUntilItHasAQuestion) {
  launch(true);
  EXPECT_TRUE(launched->connected() && delegate->window().isMinimized());

  // The first toggle disconnects; the second connects again and meets the VPN, which raises the
  // question.
  launched->toggleConnect();
  Settle();
  core.Answer(kConflicts, R"({"vpn": ["Office"]})");
  launched->toggleConnect();
  Settle();
  EXPECT_FALSE(delegate->window().isMinimized());

  delegate->window().close();
  Settle();
  EXPECT_TRUE(delegate->window().isVisible() && delegate->window().isMinimized());
}

TEST_F(ApplicationTest, StartedByTheLoginItShowsItselfWhenTheUserMustSignIn) {
  // An empty greeting names no signed-in user.
  core.Answer(kHello, "{}");
  launch(true);
  EXPECT_TRUE(delegate->window().isVisible() && !delegate->window().isMinimized());
}

TEST(SingleInstance, ASecondLaunchWakesTheFirst) {
  auto first = std::make_unique<SingleInstance>("app");
  int wakes = 0;
  QObject::connect(first.get(), &SingleInstance::openedAgain, [&] { ++wakes; });
  const SingleInstance second("app");
  EXPECT_TRUE(first->isFirst() && !second.isFirst() && SingleInstance("other").isFirst());
  second.wakeFirst();
  Settle();
  EXPECT_EQ(wakes, 1);

  // Giving up the first instance frees the name for the next.
  first.reset();
  EXPECT_TRUE(SingleInstance("app").isFirst());
}

TEST(LoginItem, IsAnEntryThatStartsThisProgramQuietly) {
  const platform::LoginItem item("app");
  // Starts from a known state, whatever an earlier run left behind.
  EXPECT_TRUE(item.Set(false) && !item.Enabled());
  EXPECT_TRUE(item.Set(true) && item.Enabled());
  QFile entry(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/app.login.desktop");
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  // The path is quoted, so that one with spaces stays a single argument.
  EXPECT_TRUE(entry.readAll().contains("Exec=\"" + QApplication::applicationFilePath().toUtf8() +
                                       "\" --autostart\n"));
  EXPECT_TRUE(item.Set(false) && !item.Enabled());
}

}  // namespace
}  // namespace fenwa::desktop
