/*
 * Follows a customer without a plan from sign-in to a paid order and a list of nodes. The window
 * opens the payment link, which the fixture collects in openedLinks; curl then pays at the
 * sandbox, and the window has to learn of it and load the new plan.
 */
#include "support/child_process.h"
#include "support/desktop/system_fixture.h"

namespace fenwa::desktop {
namespace {

using Purchase = testing::DesktopSystemTest;

TEST_F(Purchase, ANewCustomerBuysAPlanWithACouponAndGetsNodes) {
  const testing::SandboxInfo& info = sandbox.Info();
  StartSignedOut();
  Type("邮箱地址", testing::Sandbox::kOtherEmail);
  Type("密码", QString::fromStdString(info.Password));
  Press(Qt::Key_Return);
  AwaitText("前往购买");
  Click("前往购买");
  Await([this] { return Has("buy-2"); });
  Click("buy-2");
  Type("coupon", "WELCOME20");
  Press(Qt::Key_Return);
  // The order is placed only once the discount shows, or it could go out without the coupon.
  Await([this] { return Has("discount") && IsEnabled("placeOrder"); });
  EXPECT_EQ(TextOf("due"), "¥20.00");
  Click("placeOrder");

  Await([this] { return !openedLinks.isEmpty(); });
  EXPECT_EQ(TextOf("amount"), "¥20.00");
  const QUrl page(openedLinks.front());
  testing::RunToEnd({"curl", "--fail", "--silent", "--noproxy", "*", "--cacert", info.CaFile, "--data", "",
                     "--connect-to", "::" + info.Address + ":",
                     page.toString(QUrl::FullyEncoded).toStdString()});
  // The page may have noticed by itself already.
  if (Has("check")) Click("check");
  Await([this] { return Has("status") && TextOf("status") == "已完成"; });

  Click("page-connect");
  // The nodes arrive after the payment is known, so their count is awaited; toInt gives 0 for a
  // text that is no number, which keeps the wait going.
  Await([&] { return Has("nodes") && TextOf("nodeCount").toInt() == std::ssize(info.Nodes); });
  EXPECT_EQ(TextOf("planName"), "标准版");
  EXPECT_FALSE(Has("pendingOrder"));
}

}  // namespace
}  // namespace fenwa::desktop
