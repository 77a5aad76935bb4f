/*
 * Covers the account page: a top-up of the balance, and a support ticket from opening to closing.
 * The window does the customer's part, while the sandbox pays the order and answers the ticket,
 * and the window must then show the result.
 */
#include "desktop/model/shop.h"
#include "support/desktop/system_fixture.h"

namespace fenwa::desktop {
namespace {

using Customer = testing::DesktopSystemTest;

TEST_F(Customer, TopsUpAndSeesTheBalance) {
  Start();
  Click("page-account");
  Click("balance");
  EXPECT_EQ(TextOf("balance"), "¥12.50");
  Click("deposit");
  Click("¥30.00");
  Click("confirm");
  Await([this] { return pendingOrder(model) && Has("pay") && IsEnabled("pay"); });
  Click("pay");
  Await([this] { return !openedLinks.isEmpty(); });
  // The trade number is read from the pending order while there is one; once the payment is
  // noticed, pendingOrder is empty.
  sandbox.Pay(pendingOrder(model)->trade_no.toStdString());
  if (Has("check")) Click("check");
  Await([this] { return !pendingOrder(model); });

  Click("page-account");
  // The ¥12.50 from before and the ¥30.00 paid in make ¥42.50.
  AwaitText("¥42.50");
}

TEST_F(Customer, OpensATicketGetsAnAnswerRepliesAndClosesIt) {
  sandbox.Set("user/tickets", "[]");
  Start();
  Click("page-account");
  Click("tickets");
  AwaitText("还没有工单");
  Click("create");
  Type("subject", "连不上");
  Type("message", "从今天早上开始");
  Click("confirm");
  AwaitText("待回复");

  // The list is in the memo by now, because the page has already shown the new ticket.
  const qint64 id = model.memo().get(listing::kTickets)->front().id;
  sandbox.AnswerTicket(id, "请更新节点");
  Click("ticket-" + QString::number(id));
  AwaitText("请更新节点");
  Type("reply", "好了，谢谢");
  Click("send");
  Await([this] { return TextOf("messages").contains("好了，谢谢"); });
  Click("closeTicket");
  AwaitText("工单已关闭。");
  Click("close");
  AwaitText("1 个工单 · 全部已关闭");
}

}  // namespace
}  // namespace fenwa::desktop
