/*
 * Photographs the splash screen and the conflict warning by putting the model into each state
 * directly.
 */
#include "scene.h"

namespace fenwa::desktop {
namespace {

TEST_F(Scene, Splash) {
  // Nothing has been started yet, so the splash is still up.
  Shoot("splash");
  model.settings().set(setting::kReinstallWebsite, QString::fromStdString(sandbox.Info().Website));
  model.session().showUnreachable("无法连接核心，请重新打开程序"_t);
  Shoot("splash-unreachable");
}

TEST_F(Scene, ConflictWarning) {
  Start();
  // Invented conflicts, so no other proxy has to run.
  const Conflicts conflicts{.vpn = {"Office"}, .proxy = "127.0.0.1:8080"};
  model.confirm({"检测到其他代理软件"_t, [=] { return conflictText(conflicts); }, "仍然连接"_t},
                Dialogs::kWideWidth);
  Shoot("conflict-warning");
}

}  // namespace
}  // namespace fenwa::desktop
