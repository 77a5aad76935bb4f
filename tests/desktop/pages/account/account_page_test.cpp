#include "support/desktop/window_fixture.h"

namespace fenwa::desktop {
namespace {

using namespace protocol;
using AccountPageTest = testing::WindowTest;

TEST_F(AccountPageTest, ThePlanCardFollowsTheAccount) {
  core.Refuse(kAccount, "维护中");
  StartAt(Page::account);
  EXPECT_EQ(TextOf("planCard").simplified(), "维护中 已用流量 0 GB 到期时间 — 下次重置 — 套餐详情 续费套餐");

  const std::pair<QByteArray, QStringList> cases[] = {
      {R"({"state": "none", "reason": "没有有效的订阅，请先购买套餐"})",
       {"尚未开通套餐", "没有有效的订阅", "选购套餐"}},
      {R"({"plan_name": "<b></b>", "used": 2147483648, "total": 107374182400, "reset_day": 0, "no_renew": true})",
       {"我的套餐", "2.0 GB / 100 GB", "长期有效", "今天", "更换套餐"}},
      {R"({"used": 9, "total": 10, "plan_id": 1, "reset_price": 5, "reset_day": 12})",
       {"12 天后", "重置流量"}},
  };
  for (const auto& [account, texts] : cases) {
    core.Answer(kAccount, account);
    Click("refresh");
    EXPECT_EQ(Toast(), "套餐信息已更新");
    for (const QString& text : texts)
      EXPECT_TRUE(TextOf("planCard").simplified().contains(text)) << text.toStdString();
  }
}

TEST_F(AccountPageTest, EachTileShowsItsFigureAndOpensItsPage) {
  core.Answer(kOrders, R"([{"trade_no": "T", "status": 0}])");
  StartAt(Page::account);
  EXPECT_TRUE(Shows("有 1 笔待支付") && Shows("¥12.50"));
  for (const auto& [tile, title] : {std::pair("orders", "我的订单"),
                                    {"balance", "账户余额"},
                                    {"invite", "邀请奖励"},
                                    {"tickets", "我的工单"}}) {
    Click(tile);
    EXPECT_EQ(TextOf("title"), title);
    Click("back");
  }
}

TEST_F(AccountPageTest, ResetsTheSubscriptionAndSignsOutAfterAsking) {
  core.Refuse(kSubscriptionReset, "稍后再试");
  core.Refuse(kLogout, "no matter");
  StartAt(Page::account);
  Click("resetLink");
  Click("confirm");
  EXPECT_EQ(TextOf("error"), "稍后再试");

  core.Answer(kSubscriptionReset, "{}");
  nodes = testing::JsonObject(R"({"nodes": [{"tag": "new"}]})");
  Click("confirm");
  EXPECT_EQ(Toast(), "订阅链接已重置，节点已更新");
  EXPECT_TRUE(model.nodeMeta("new"));

  Click("signOut");
  Click("confirm");
  EXPECT_TRUE(Has("submit"));
  EXPECT_FALSE(Has("notice"));
}

}  // namespace
}  // namespace fenwa::desktop
