/*
 * Photographs the signed-out forms, the account page with its dialogs, and an update from the
 * check to the finished download.
 */
#include "scene.h"

namespace fenwa::desktop {
namespace {

TEST_F(Scene, SignIn) {
  sandbox.Set("guest/email_whitelist_suffix", R"(["example.test", "example.com"])");
  StartSignedOut();
  Shoot("sign-in");
  Click("立即注册");
  Shoot("register");
  Click("返回登录");
  Click("忘记密码？");
  Shoot("reset-password");
}

TEST_F(Scene, Account) {
  Start();
  Click("page-account");
  Shoot("account");
  for (const auto& [row, name] : {std::pair("password", "change-password"),
                                  {"resetLink", "reset-subscription"},
                                  {"signOut", "sign-out"}}) {
    Click(row);
    Shoot(name);
    // Cancelling keeps the session, which the rest of the scene needs.
    Click("cancel");
  }

  // The release has to be published before the check can find it.
  sandbox.PublishRelease(101);
  model.dialogs().show(to::About(), 440);
  Shoot("about");
  Click("check");
  Shoot("update");
  Click("confirm");
  AwaitText("下载完成");
  Shoot("update-ready");
}

}  // namespace
}  // namespace fenwa::desktop
