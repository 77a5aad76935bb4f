/*
 * Covers topping up, moving and withdrawing commission, the invitation, the traffic log and gift
 * cards, with scripted answers from the core. Amounts travel as whole hundredths while the user
 * reads and types decimals, so tests compare the text typed with the number sent. Held routes
 * stand for slow answers that arrive after a second submit, another dialog or a sign-out.
 */
#include <QClipboard>

#include "support/desktop/window_fixture.h"

namespace fenwa::desktop {
namespace {

using namespace protocol;
using testing::JsonObject;

class Wallet : public testing::WindowTest {
 protected:
  Wallet() {
    core.Answer(kInfo, R"({"deposit": true})");
    core.Answer(kAccount, R"({"state": "ok", "balance": 123456, "total": 100, "used": 1})");
    core.Answer(kInvite, R"({"code": "C0DE", "link": "https://a.test/#/register?code=C0DE", "available": 1999,
                             "withdraw_open": true, "withdraw_methods": ["支付宝", "USDT"]})");
  }

  // Scripts the answer to the check first, because Return submits the code at once. The blanks
  // around GOOD let callers see that the trimmed code is what gets used.
  void OpenGiftCard(const QByteArray& preview) {
    core.Answer(kGiftCheck, preview);
    StartAt(Page::account);
    Click("giftCard");
    Type("code", " GOOD ");
    Press(Qt::Key_Return);
  }
};

TEST_F(Wallet, ATopUpIsCheckedSentOnceAndHandedToTheCashier) {
  core.Answer(kShopDeposit, R"({"trade_no": "T1"})");
  core.Hold(kShopDeposit);
  StartAt(to::Balance());
  EXPECT_EQ(TextOf("balance") + TextOf("commission"), "¥1234.56¥19.99");
  Click("deposit");
  Type("amount", "1.234");
  Click("confirm");
  EXPECT_EQ(TextOf("error"), "请输入大于 0 的金额，最多保留两位小数。");

  Click("¥50.00");
  EXPECT_FALSE(Has("error"));
  Click("confirm");
  // A second submit while the first is still held must not create a second order.
  Press(Qt::Key_Return);
  core.Release(kShopDeposit);
  EXPECT_EQ(core.Count(kShopDeposit), 1);
  EXPECT_EQ(core.LastBody(kShopDeposit)["amount"], 5000);
  // The trade number from the deposit's answer is what the cashier asks about.
  EXPECT_EQ(core.Calls(kOrdersDetail).at(0).Query, "trade_no=T1");
}

TEST_F(Wallet, ATransferSendsOnlyAmountsThatAreThere) {
  StartAt(to::Invite());
  Click("transfer");
  // A plain conversion to floating point would accept "inf", "nan" and "1e30", and 0.001 is less
  // than one hundredth.
  for (const char* typed : {"inf", "1e30", "nan", "0", "0.001", "-1", "1,000", "¥5", ""}) {
    Type("amount", typed);
    Click("confirm");
    EXPECT_EQ(TextOf("error"), "请输入正确的金额") << typed;
  }
  // 20 becomes 2000 hundredths, one more than the 1999 available. The count of zero below also
  // covers the whole loop above.
  Type("amount", "20");
  Click("confirm");
  EXPECT_EQ(TextOf("error"), "超过可用佣金");
  EXPECT_EQ(core.Count(kInviteTransfer), 0);

  // Set before the transfer, so that the reload after it finds nothing left and the button goes
  // grey.
  core.Answer(kInvite, R"({"available": 0})");
  Type("amount", " 19.99 ");
  Click("confirm");
  // In binary floating point 19.99 * 100 falls just short of 1999, so cutting off the fraction
  // would send 1998.
  EXPECT_EQ(core.LastBody(kInviteTransfer)["amount"], 1999);
  EXPECT_EQ(Toast(), "佣金已转入余额");
  EXPECT_FALSE(IsEnabled("transfer"));
}

TEST_F(Wallet, ALateSuccessClosesNoOtherDialog) {
  core.Answer(kShopDeposit, R"({"trade_no": "T1"})");
  Start();
  const std::tuple<SubPage, const char*, Route> cases[] = {{to::Invite(), "withdraw", kInviteWithdraw},
                                                           {to::Invite(), "transfer", kInviteTransfer},
                                                           {to::Balance(), "deposit", kShopDeposit}};
  for (const auto& [page, opener, route] : cases) {
    model.push(page);
    core.Hold(route);
    Click(opener);
    // The withdrawal is sent without an amount; its body is checked for the method at the end.
    if (Has("amount")) Type("amount", "1");
    Click("confirm");
    model.dialogs().show(to::About());
    core.Release(route);
    EXPECT_EQ(core.Count(route), 1) << opener;
    EXPECT_TRUE(Has("version")) << opener;
    Click("close");
  }
  // Nobody chose a method, so the first one offered was sent.
  EXPECT_EQ(core.LastBody(kInviteWithdraw)["method"], "支付宝");
}

TEST_F(Wallet, TheInvitationRecoversFromAFailureAndGetsACode) {
  core.Refuse(kInvite, "维护中");
  StartAt(to::Invite());
  EXPECT_TRUE(Shows("维护中"));
  // A successful answer without a code or an available amount: the page offers to create a code
  // and hides the withdrawal.
  core.Answer(kInvite, "{}");
  Click("重试");
  EXPECT_TRUE(Shows("暂无奖励"));
  EXPECT_FALSE(Has("withdraw"));

  core.Answer(kInvite, R"({"code": "NEW", "link": "https://a.test/NEW"})");
  Click("create");
  Click("复制邀请链接");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://a.test/NEW");
}

TEST_F(Wallet, AnswersAfterSignOutReachNoMemo) {
  core.Answer(kTrafficLog, R"([{"date": "2026-01-01", "up": 1, "down": 1}])");
  core.Hold(kInvite);
  core.Hold(kTrafficLog);
  StartAt(to::Invite());
  model.push(to::Traffic());
  // Without a request on its way, the empty memo below would prove nothing.
  ASSERT_EQ(core.Count(kTrafficLog), 1);
  model.showAuth();
  core.Release(kInvite);
  core.Release(kTrafficLog);
  EXPECT_FALSE(model.memo().get(listing::kInvite));
  EXPECT_FALSE(model.memo().get(listing::kTraffic));
}

TEST_F(Wallet, TheTrafficListIsFetchedWhileEmptyAndKeptAfterwards) {
  // An empty cached list must not pass for the answer; the page still has to fetch.
  core.AnswerCached(kTrafficLog, "[]");
  const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toUtf8();
  // The first day's sum, 18e18 bytes, does not fit a signed 64-bit integer. It stops at the
  // largest value, about 2^63 bytes, and 2^63 / 2^30 gives the 8589934592.00 GB expected below.
  // The second day is 1.5 * 2^30 bytes, shown as 1.50.
  core.Answer(kTrafficLog,
              R"([{"date": ")" + today + R"(", "up": 9000000000000000000, "down": 9000000000000000000},
                               {"date": "2024-05-07", "up": 1610612736, "down": 0}])");
  StartAt(to::Traffic());
  EXPECT_EQ(Texts("days").mid(4), QStringList({"2024/05/07", "1.50", "0.00", "1.50"}));
  EXPECT_TRUE(Shows("8589934592.00 GB"));

  model.back();
  model.push(to::Traffic());
  EXPECT_EQ(core.Count(kTrafficLog), 1);
  // A failed refresh is reported but leaves the list that was already there.
  core.Refuse(kTrafficLog, "维护中");
  Click("refresh");
  EXPECT_EQ(Toast(), "维护中");
  EXPECT_TRUE(Has("days"));
}

TEST_F(Wallet, TheGiftCardThatWasPreviewedIsTheOneRedeemed) {
  core.Answer(kGiftRedeem, R"({"rewards": {"balance": 2000}})");
  OpenGiftCard(
      R"({"supported": true, "name": "盲盒", "mystery": true, "can_redeem": true, "rewards": {"balance": 1}})");
  // The preview does carry a reward, but a mystery card must not reveal it.
  EXPECT_FALSE(Shows("¥"));
  // Typing another code after the check must not change which card is redeemed.
  Type("code", "OTHER");
  Click("redeem");
  EXPECT_EQ(core.LastBody(kGiftRedeem), JsonObject(R"({"code": "GOOD"})"));
  EXPECT_TRUE(Shows("兑换成功") && Shows("20"));
  clock.Advance(std::chrono::seconds(4));
  EXPECT_EQ(core.Count(kNodesUpdate), 1);
}

TEST_F(Wallet, AGiftCardThatCannotBeRedeemedSaysWhy) {
  OpenGiftCard(R"({"supported": true, "reason": "已被使用"})");
  EXPECT_TRUE(Shows("已被使用"));
  EXPECT_FALSE(Has("redeem"));

  // This answer lacks "supported", so there is no preview; the card can still be redeemed, with
  // its code shown in place of the details.
  core.Answer(kGiftCheck, "{}");
  core.Refuse(kGiftRedeem, "无效");
  Click("check");
  Click("redeem");
  EXPECT_EQ(TextOf("error"), "无效");
  EXPECT_TRUE(Shows("兑换码 GOOD"));
}

}  // namespace
}  // namespace fenwa::desktop
