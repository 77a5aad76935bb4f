/*
 * Photographs the connection pages before and after connecting, without a brand colour, with a
 * leftover terminal proxy, and for an account without a plan. Waiting for measured values or a
 * known text comes before the pictures that depend on them.
 */
#include <list>

#include <QDir>

#include "base/file.h"
#include "desktop/design/theme.h"
#include "scene.h"
#include "support/desktop/proxied_echo.h"
#include "support/expect.h"

namespace fenwa::desktop {
namespace {

TEST_F(Scene, Home) {
  Start();
  Await([this] { return !model.nodes().latency.isEmpty() && !model.nodes().testing; });
  Shoot("home");
  Click("method");
  Shoot("connection-mode");
  Click("close");
  Click("page-activity");
  Shoot("activity-disconnected");

  Click("page-connect");
  Click("power");
  AwaitText("连接正常");
  // A list builds its elements in place and never moves them when it grows.
  std::list<testing::ProxiedEcho> traffic;
  for (const std::string& site :
       {sandbox.Info().SiteUrl, sandbox.Info().DirectSiteUrl, sandbox.Info().SecureSiteUrl}) {
    traffic.emplace_back(core, sandbox, site);
  }
  // 256 << 10 is 262144 bytes; waiting for a rate above zero as well keeps the picture from
  // showing an idle connection.
  Await([&] { return traffic.front().Echoes(256 << 10) && model.downRate() > 0; });
  Shoot("home-connected");
  Click("page-activity");
  Shoot("activity");
}

// A tenant may leave the brand colour out; the default accent must then hold up in both appearances.
TEST_F(Scene, WithoutBrand) {
  Start();
  Click("power");
  AwaitText("连接正常");
  Theme::setBrand(std::nullopt);
  Shoot("home-unbranded");
  Click("page-store");
  AwaitText("选择套餐");
  Shoot("store-unbranded");
}

TEST_F(Scene, TerminalProxy) {
  // Written before the start, so that the application finds the proxy setting left in the shell's
  // profile.
  testing::Must(WriteFileAtomic(QDir::home().filePath(".zshrc").toStdString(),
                                "export https_proxy=http://127.0.0.1:1\n"));
  Start();
  AwaitText("一键清除");
  Shoot("terminal-proxy");
  Click("一键清除");
  AwaitText("知道了");
  Shoot("terminal-proxy-cleared");
}

TEST_F(Scene, HomeWithoutPlan) {
  // Signs in through the core directly, so that the model starts with this account. Doubled braces
  // are literal ones to fmt.
  core.Must(protocol::kLogin, fmt::format(R"({{"email": "{}", "password": "{}"}})",
                                          testing::Sandbox::kOtherEmail, sandbox.Info().Password));
  model.start();
  AwaitText("前往购买");
  Shoot("home-without-plan");
}

}  // namespace
}  // namespace fenwa::desktop
