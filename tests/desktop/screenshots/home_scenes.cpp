#include <list>

#include "scene.h"
#include "support/desktop/proxied_echo.h"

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
  std::list<testing::ProxiedEcho> traffic;
  for (const std::string& site :
       {sandbox.Info().SiteUrl, sandbox.Info().DirectSiteUrl, sandbox.Info().SecureSiteUrl}) {
    traffic.emplace_back(core, sandbox, site);
  }
  Await([&] { return traffic.front().Echoes(256 << 10) && model.downRate() > 0; });
  Shoot("home-connected");
  Click("page-activity");
  Shoot("activity");
}

TEST_F(Scene, HomeWithoutPlan) {
  core.Must(protocol::kLogin, fmt::format(R"({{"email": "{}", "password": "{}"}})",
                                          testing::Sandbox::kOtherEmail, sandbox.Info().Password));
  model.start();
  AwaitText("前往购买");
  Shoot("home-without-plan");
}

}  // namespace
}  // namespace fenwa::desktop
