/*
 * Photographs the balance, invitation and traffic pages with their dialogs, and a gift card before
 * and after it is redeemed.
 */
#include "scene.h"

namespace fenwa::desktop {
namespace {

TEST_F(Scene, Wallet) {
  Start();
  model.push(to::Balance());
  Shoot("balance");
  Click("deposit");
  Click("¥50.00");
  Shoot("deposit");
  Click("cancel");

  model.push(to::Invite());
  Shoot("invite");
  // Each string is both the button to click and the picture's name.
  for (const char* dialog : {"transfer", "withdraw"}) {
    Click(dialog);
    Shoot(dialog);
    Click("cancel");
  }
  model.push(to::Traffic());
  Shoot("traffic");
}

// Only this type of panel shows what is on a card.
struct XboardScene : Scene {
  XboardScene() : Scene("xboard") {}
};

TEST_F(XboardScene, GiftCard) {
  Start();
  Click("page-account");
  Click("giftCard");
  Type("code", "GIFT-2000");
  // The check comes first because its preview is the first picture.
  Click("check");
  Shoot("gift-card");
  Click("redeem");
  Shoot("gift-card-redeemed");
}

}  // namespace
}  // namespace fenwa::desktop
