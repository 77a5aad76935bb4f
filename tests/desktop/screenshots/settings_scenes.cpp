/*
 * Walks through settings, rules, proxy chains and logs, creating the rule and the chain that later
 * pictures show.
 */
#include "scene.h"

namespace fenwa::desktop {
namespace {

TEST_F(Scene, Settings) {
  Start();
  Click("page-settings");
  AwaitAnswers();
  Click("lanShare");
  Shoot("settings");

  Click("rules");
  AwaitAnswers();
  Click("add");
  Type("value", "ads.example.com");
  Click("segment-block");
  Shoot("rule-editor");
  Click("confirm");
  Shoot("rules");

  Click("back");
  Click("chains");
  Shoot("chains-empty");
  Click("master");
  Type("name", "家宽出口");
  Type("host", "203.0.113.7");
  Click("all");
  Shoot("chain-editor");
  Click("confirm");
  Shoot("chains");
  // The chain gets its id when it is created, so the button's name is built from the state.
  ChooseOn("chain-" + model.advanced().state()->settings.chains.front().id, "查看绑定节点");
  Shoot("chain-nodes");
  Click("close");

  // Makes one account request fail, so that the log page has a failure to show.
  sandbox.Inject({.Path = "user/getSubscribe", .Status = 502, .Body = "Bad gateway"});
  core.Call(protocol::kAccount);
  Click("back");
  Click("logs");
  Shoot("logs");
}

}  // namespace
}  // namespace fenwa::desktop
