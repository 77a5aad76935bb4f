#include <QLabel>

#include "desktop/pages/account/change_password_dialog.h"
#include "support/desktop/window_fixture.h"

namespace fenwa::desktop {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using testing::JsonObject;

class AccountDialogsTest : public testing::WindowTest {
 protected:
  AccountDialogsTest() { Start(); }

  void askForNewPassword() { model.showDialog<ChangePasswordDialog>(420); }

  QString submitWith(const QString& name, const QString& text) {
    Type(name, text);
    Press(Qt::Key_Return);
    return Has("error") ? TextOf("error") : QString();
  }

  const UpdateInfo release{.current_name = "1.0.0",
                           .current_code = 100,
                           .available = true,
                           .version_name = "1.0.0",
                           .version_code = 101};
};

TEST_F(AccountDialogsTest, APasswordIsCheckedInOrderAndCanBeCorrectedAfterARefusal) {
  askForNewPassword();
  core.Refuse(kPasswordChange, "旧密码有误");
  EXPECT_EQ(submitWith("password", "一二三四五六七"), "请输入当前密码");
  EXPECT_EQ(submitWith("old", "wrong"), "新密码至少 8 位");
  Type("again", "一二三四五六七八 ");
  EXPECT_EQ(submitWith("password", "一二三四五六七八"), "两次输入的新密码不一致");
  EXPECT_EQ(submitWith("again", "一二三四五六七八"), "旧密码有误");

  core.Answer(kPasswordChange, "{}");
  submitWith("old", "right");
  EXPECT_EQ(core.LastBody(kPasswordChange),
            JsonObject(R"({"old": "right", "password": "一二三四五六七八"})"));
  EXPECT_FALSE(HasDialog());
  EXPECT_EQ(Toast(), "密码已修改");
}

TEST_F(AccountDialogsTest, ALateAnswerLeavesTheNextDialogOpen) {
  askForNewPassword();
  core.Hold(kPasswordChange);
  Type("old", "right");
  Type("password", "12345678");
  submitWith("again", "12345678");
  Click("cancel");
  model.dialogs().show(to::About());
  core.Release(kPasswordChange);
  EXPECT_EQ(Toast(), "密码已修改");

  core.Answer(kUpdate, R"({"available": true, "version_name": "2.0.0"})");
  core.Hold(kUpdate);
  Click("check");
  Click("close");
  askForNewPassword();
  core.Release(kUpdate);
  EXPECT_EQ(TextOf("dialogTitle"), "修改密码");
}

TEST_F(AccountDialogsTest, AboutChecksOnceAndMakesWayForANewRelease) {
  model.dialogs().show(to::About());
  EXPECT_EQ(TextOf("version"), "版本 1.0.0（100）");
  EXPECT_FALSE(Shows("官方网站"));
  core.ForgetCalls();
  core.Hold(kUpdate);
  Click("check");
  Click("check");
  core.Release(kUpdate);
  EXPECT_EQ(core.Count(kUpdate), 1);
  EXPECT_EQ(Toast(), "已是最新版本");

  core.Answer(kUpdate, R"({"available": true, "version_name": "2.0.0"})");
  Click("check");
  EXPECT_EQ(TextOf("dialogTitle"), "发现新版本 2.0.0");
}

TEST_F(AccountDialogsTest, AnUpdateIsDownloadedAgainAfterAFailureAndThenInstalled) {
  model.offerUpdate(release);
  EXPECT_EQ(TextOf("dialogTitle"), "发现新版本 1.0.0 (101)");
  EXPECT_EQ(TextOf("note"), "当前版本 1.0.0 (100)");
  core.Answer(kUpdateDownload, R"({"state": "downloading", "done": 1048576, "total": 3145728})");
  Click("立即更新");
  EXPECT_EQ(TextOf("status"), "正在下载 1.0 / 3.0 MB");
  EXPECT_FALSE(IsEnabled("confirm"));

  core.Answer(kUpdate, R"({"state": "failed", "error": "cut off"})");
  clock.Advance(500ms);
  EXPECT_EQ(TextOf("error"), "cut off");
  Click("重新下载");
  core.Answer(kUpdate, R"({"state": "ready"})");
  clock.Advance(500ms);
  Click("安装并重新打开");
  EXPECT_EQ(core.Count(kUpdateInstall), 1);
  EXPECT_EQ(TextOf("confirm"), "正在安装…");
  core.ForgetCalls();
  clock.Advance(2s);
  EXPECT_EQ(core.Count(kUpdate), 0);
}

TEST_F(AccountDialogsTest, APackageThatFailsItsChecksIsReportedWholeAndDownloadedAgain) {
  const std::pair<const char*, const char*> languages[] = {
      {"zh", "安装包签名不对，已删除"},
      {"en", "The installer isn't signed by the provider, so it was deleted"},
      {"ja", "インストーラの署名が正しくないため、削除しました"},
      {"zh-Hant", "安裝包簽名不對，已刪除"},
  };
  for (const auto& [language, shown] : languages) {
    model.settings().set(setting::kLanguage, language);
    model.offerUpdate(release);
    core.Answer(kUpdateDownload, R"({"state": "ready"})");
    Click("confirm");
    core.Refuse(kUpdateInstall, "安装包签名不对，已删除");
    core.Answer(kUpdate, R"({"state": "failed", "error": "安装包签名不对，已删除"})");
    Click("confirm");
    EXPECT_EQ(TextOf("error"), shown);
    const auto* error = Find<QLabel>("error");
    EXPECT_GE(error->height(), error->heightForWidth(error->width())) << language;
    EXPECT_TRUE(
        error->window()->rect().contains(QRect(error->mapTo(error->window(), QPoint()), error->size())));
    core.Answer(kUpdateDownload, R"({"state": "downloading"})");
    Click("confirm");
    EXPECT_EQ(core.Calls(kUpdateDownload).back().Query, "again=1");
    Click("cancel");
  }
}

TEST_F(AccountDialogsTest, AMandatoryUpdateCannotBeDismissed) {
  UpdateInfo mandatory = release;
  mandatory.force = true;
  model.offerUpdate(mandatory);
  EXPECT_FALSE(Has("cancel") || Has("close"));
  Press(Qt::Key_Escape);
  model.dialogs().show(to::About());
  EXPECT_TRUE(Shows("这个版本需要更新后才能继续使用。"));
}

}  // namespace
}  // namespace fenwa::desktop
