/*
 * Tests what surrounds the pages: the startup screen, the sidebar, live changes of appearance,
 * dialogs and the remembered window size. The model and window are real, while the core and the
 * clock are scripted, so an unreachable core or a late answer can be produced on demand. Most
 * dialog tests share one confirmation whose action is a request that can be refused or held.
 */
#include <QApplication>
#include <QClipboard>
#include <QScrollArea>
#include <QScrollBar>

#include "desktop/design/design.h"
#include "desktop/pages/support/support_place.h"
#include "support/desktop/window_fixture.h"

namespace fenwa::desktop {
namespace {

using namespace protocol;
using testing::Settle;
using testing::SettleUntil;

class MainWindowTest : public testing::WindowTest {
 protected:
  // The action runs on the invitation transfer route, so that is the route tests script to decide
  // how the dialog ends.
  void askToTransfer(const QString& message = "message") {
    model.confirm({"title", message, "yes", [this] { return model.core().transfer(1); }});
  }
};

TEST_F(MainWindowTest, AnUnreachableCoreLeavesWaysToGetHelp) {
  model.settings().set(setting::kReinstallWebsite, "https://example.com/");
  core.StopListening();
  Start();
  EXPECT_EQ(Texts(), (QStringList{"Fenwa", "正在启动…"}));

  clock.Advance(20s);
  EXPECT_TRUE(Shows("无法连接核心，请重新打开程序"));
  Click("重新下载安装");
  EXPECT_EQ(openedLinks, QStringList{"https://example.com/"});
  Click("复制错误信息");
  // The confirmation may take several rounds of the event loop, hence the wait.
  ASSERT_TRUE(SettleUntil([&] { return Shows("已复制，可以粘贴给客服"); }));
  EXPECT_TRUE(QApplication::clipboard()->text().contains("连不上核心服务"));

  // The application keeps trying, so it recovers without a restart once the core listens.
  core.Listen();
  clock.Advance(1s);
  EXPECT_TRUE(Has("page-store"));
}

TEST_F(MainWindowTest, AnUnreachableCoreOffersSupportBeforeTheReport) {
  model.settings().set(setting::kReinstallWebsite, "https://example.com/");
  // With the core away, a saved support address is what makes the support button possible.
  SupportCache::save({.url = "https://chat.test/", .hosts = {"chat.test"}}, "test", model.settings());
  core.StopListening();
  Start();
  clock.Advance(20s);
  ASSERT_TRUE(Shows("无法连接核心，请重新打开程序"));
  // Maps to window coordinates, so that buttons with different parents can be compared.
  const auto left = [&](const QString& button) { return Find(button)->mapTo(&Window(), QPoint()).x(); };
  EXPECT_LT(left("重新下载安装"), left("联系客服"));
  EXPECT_LT(left("联系客服"), left("复制错误信息"));
}

TEST_F(MainWindowTest, TheSidebarNavigatesAndFollowsTheConnection) {
  StartAt(to::Notices());
  Click("page-account");
  // Choosing a page also leaves the notices that were opened on top.
  EXPECT_TRUE(model.page() == Page::account && !model.navigation().top());
  EXPECT_TRUE(IsChecked("page-account") && !IsChecked("page-connect"));

  EXPECT_EQ(TextOf("sidebar-state"), "未连接");
  status["state"] = "running";
  // The new state is picked up by the next poll.
  clock.Advance(1s);
  EXPECT_EQ(TextOf("sidebar-state"), "已连接");
}

TEST_F(MainWindowTest, LanguageAppearanceAndBrandChangeLive) {
  core.Answer(kInfo, R"({"brand_color": "#102030"})");
  Start();
  EXPECT_EQ(Theme::brand(), QColor(0x10, 0x20, 0x30));
  model.settings().set(setting::kLanguage, "en");
  model.settings().set(setting::kTheme, "dark");
  EXPECT_EQ(TextOf("page-store"), "Store");
  EXPECT_EQ(Window().grab().toImage().pixelColor(2, 2), Theme::surface.resolved());
  EXPECT_TRUE(Theme::isDark());
}

TEST_F(MainWindowTest, AConfirmationShowsItsFailureAndClosesOnSuccess) {
  Start();
  core.Refuse(kInviteTransfer, "refused");
  askToTransfer();
  Click("yes");
  EXPECT_EQ(TextOf("error"), "refused");

  core.Answer(kInviteTransfer, "{}");
  core.Hold(kInviteTransfer);
  Click("yes");
  Click("yes");
  // A new attempt clears the old error and locks the cancel button until the answer arrives.
  EXPECT_FALSE(Has("error") || IsEnabled("cancel"));
  core.Release(kInviteTransfer);
  // One refused request and one held; the second click during the hold added none.
  EXPECT_EQ(core.Count(kInviteTransfer), 2);
  EXPECT_FALSE(HasDialog());
}

TEST_F(MainWindowTest, NeitherALateAnswerNorEscapeClosesALockedDialog) {
  Start();
  core.Hold(kInviteTransfer);
  askToTransfer();
  Click("yes");
  Press(Qt::Key_Escape);
  EXPECT_FALSE(HasDialog());

  // The last argument locks the dialog against Escape. The answer released next belongs to the
  // confirmation closed before and must not close this one.
  model.dialogs().show(to::Confirm{"mandatory"}, 460, true);
  core.Release(kInviteTransfer);
  Press(Qt::Key_Escape);
  EXPECT_TRUE(Shows("mandatory"));
}

TEST_F(MainWindowTest, ADialogKeepsTheKeyboardAndThePointerToItself) {
  Start();
  QWidget* behind = Find("page-store");
  // Focused beforehand, so that closing the dialog has a place to return the focus to.
  behind->setFocus();
  askToTransfer();
  for (const char* next : {"cancel", "confirm", "cancel"}) {
    Press(Qt::Key_Tab);
    EXPECT_EQ(Window().focusWidget(), Find(next));
  }
  // The dialog, not the button, is what a click at the button's centre would hit.
  EXPECT_EQ(Window().childAt(behind->mapTo(&Window(), behind->rect().center())), Find("dialog"));
  Press(Qt::Key_Escape);
  EXPECT_EQ(Window().focusWidget(), behind);
}

TEST_F(MainWindowTest, ADialogTallerThanTheWindowScrolls) {
  Start();
  askToTransfer(QString("a line\n").repeated(100));
  const auto* frame = Find("dialog")->findChild<QScrollArea*>();
  EXPECT_TRUE(Window().rect().contains(frame->geometry()));
  EXPECT_GT(frame->verticalScrollBar()->maximum(), 0);
}

TEST_F(MainWindowTest, ComesBackAtTheSizeItWasLeftWith) {
  EXPECT_EQ(Window().size(), QSize(980, 660));
  // 100 is below the minimum width and ends up as 760, while the height of 570 is kept.
  Window().resize(100, 570);
  Window().close();
  EXPECT_FALSE(model.windowVisible());
  // A second window on the same model starts from the size saved at closing.
  EXPECT_EQ(MainWindow(model).size(), QSize(760, 570));
}

}  // namespace
}  // namespace fenwa::desktop
