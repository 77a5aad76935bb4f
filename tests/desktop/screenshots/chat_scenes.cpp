#include "desktop/pages/support/support_chat.h"
#include "scene.h"

namespace fenwa::desktop {
namespace {

TEST_F(Scene, SupportChat) {
  Start();
  sandbox.Inject({.Path = "/widget", .Lose = true});
  Click("support");
  AwaitText("客服页面加载失败");
  Shoot("chat-failed");

  Window().supportChat().window()->close();
  sandbox.Lift();
  Click("support");
  // The page reports that it has loaded, and then who it was told the user is.
  Await([this] { return sandbox.Received("/chat/event").size() == 2 && Has("chatPage"); });
  Await([this] {
    const QImage page = Find("chatPage")->grab().toImage();
    return page.pixel(0, 0) != page.pixel(page.rect().center());
  });
  Shoot("chat");
}

}  // namespace
}  // namespace fenwa::desktop
