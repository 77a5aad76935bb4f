/*
 * Checks how the window and the core live together: losing the core and finding it again, a
 * sign-in revoked from outside, and a second start of the program. The first two tests act on the
 * model directly; the last runs the built program as a process and follows it through its log.
 */
#include "base/file.h"
#include "support/desktop/system_fixture.h"

namespace fenwa::desktop {
namespace {

using testing::ChildProcess;
using testing::DesktopSystemTest;

TEST_F(DesktopSystemTest, ConnectsOutlivesARestartOfTheCoreAndEndsItOnQuitting) {
  Start();
  EXPECT_FALSE(model.logo().isNull());
  model.toggleConnect();
  Await([&] { return TextOf("sidebar-state") == "已连接"; });

  core.Kill();
  // A request to the dead core is what brings up the message that it cannot be reached.
  model.testLatency();
  Await([&] { return model.toast() == "无法连接核心，请重新打开程序"; });
  core.Start();
  // The new core does not take up the old connection, so the state goes back to 未连接.
  Await([&] { return TextOf("sidebar-state") == "未连接"; });

  model.core().quit();
  EXPECT_EQ(core.Wait(), 0);
}

TEST_F(DesktopSystemTest, ASignInRevokedAtThePanelLeadsBackToTheSignInView) {
  Start();
  sandbox.RevokeSignIns();
  model.loadAccount();
  Await([&] { return model.phase() == Phase::auth; });
  EXPECT_NE(model.authNotice(), "");
}

TEST_F(DesktopSystemTest, TheProgramFindsItsTenantsCoreAndRunsOnlyOnce) {
  const testing::ChildOptions options{
      .Environment = {{"FENWA_TENANT", core.TenantId()}, {"XDG_RUNTIME_DIR", core.Folder()}}};
  const std::vector<std::string> command{testing::BuiltProgram("FenwaClient")};
  const auto log =
      std::filesystem::path(std::getenv("XDG_STATE_HOME")) / ("com.fenwa.mac." + core.TenantId()) / "gui.log";

  ChildProcess first(command, options);
  Await([&] { return ReadFile(log).value_or("").contains("连上核心服务"); });
  // The second program must end by itself with 0, while the first, already joined to the core,
  // runs on.
  EXPECT_EQ(ChildProcess(command, options).Wait(), 0);
  EXPECT_TRUE(first.Running());
}

}  // namespace
}  // namespace fenwa::desktop
