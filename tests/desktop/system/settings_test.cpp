/*
 * Adds a blocking rule and then a chain in the settings while connected, and checks after each
 * that new connections obey it. A ProxiedEcho that cannot get through throws from its constructor,
 * so making one is the whole probe.
 */
#include "support/desktop/proxied_echo.h"
#include "support/desktop/system_fixture.h"

namespace fenwa::desktop {
namespace {

using testing::ProxiedEcho;
using Routing = testing::DesktopSystemTest;

TEST_F(Routing, ARuleAndAChainAddedWhileConnectedSteerRealTraffic) {
  const testing::SandboxInfo& info = sandbox.Info();
  const testing::SandboxProxy& exit = info.Exits.front();
  // A closed dialog is not enough: the model must be idle too, or the next probe could run before
  // the change is in force.
  const auto save = [this] {
    Click("confirm");
    Await([this] { return !HasDialog() && !model.busy(); });
  };
  Start();
  Click("power");
  AwaitText("连接正常");
  EXPECT_NO_THROW(ProxiedEcho(core, sandbox, info.DirectSiteUrl));

  Click("page-settings");
  Click("rules");
  Await([this] { return Has("add"); });
  Click("add");
  Type("value", QUrl(QString::fromStdString(info.DirectSiteUrl)).host());
  Click("segment-block");
  save();
  EXPECT_ANY_THROW(ProxiedEcho(core, sandbox, info.DirectSiteUrl));
  // The other site still gets through, so the rule blocks its own host and not all traffic.
  EXPECT_NO_THROW(ProxiedEcho(core, sandbox, info.SiteUrl));
  // No traffic has used the exit before the chain exists, so the rise below comes from the chain.
  EXPECT_EQ(sandbox.Connections(exit.Name), 0);

  Click("back");
  Click("chains");
  Click("master");
  Type("host", QString::fromStdString(exit.Server));
  Type("port", QString::number(exit.Port));
  Click("auth");
  Type("username", QString::fromStdString(exit.Username));
  Type("password", QString::fromStdString(exit.Password));
  Click("all");
  save();
  const int before = sandbox.Connections(exit.Name);
  EXPECT_NO_THROW(ProxiedEcho(core, sandbox, info.SiteUrl));
  EXPECT_GT(sandbox.Connections(exit.Name), before);
}

}  // namespace
}  // namespace fenwa::desktop
