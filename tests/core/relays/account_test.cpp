#include "relay_fixture.h"

namespace fenwa::testing {
namespace {

using namespace protocol;

INSTANTIATE_TEST_SUITE_P(Relays, EitherPanel, ::testing::Values("standard", "xboard"),
                         [](const auto& panel) { return panel.param; });

constexpr const char* kOtherLogin = R"({"email": " new@example.test ", "password": "fenwa-demo"})";

TEST_P(EitherPanel, TheAccountHasExactlyItsKeys) {
  sandbox.Answer("user/getSubscribe",
                 R"({"email": "a@b", "plan_id": "7", "expired_at": 4102444800, "u": 1.5, "d": "2",
      "transfer_enable": 4, "plan": {"name": "P", "renew": 0, "reset_price": 0, "reset_traffic_method": 4}})");
  const std::string cycle = IsXboard() ? R"(,"reset_cycle":12,"reset_free":true)" : "";
  EXPECT_EQ(
      core.Must(kAccount).Body,
      R"({"email":"a@b","plan_name":"P","has_plan":true,"expired_at":4102444800,"reset_day":-1,"used":4,"total":4,)"
      R"("state":"exhausted","reason":"本周期流量已用尽，重置流量后即可继续使用。","balance":1250,"commission":8640,)"
      R"("remind_expire":true,"remind_traffic":true,"no_renew":true,"plan_id":7,"reset_price":0,"reset_method":4)" +
          cycle + "}");
  EXPECT_EQ(core.Must(kInfo).At("deposit"), IsXboard() ? "false" : "true");
}

TEST_F(RelayTest, TheAccountStateFollowsTheSubscriptionAndItsSumsSaturate) {
  sandbox.Inject({.Path = "user/info", .Status = 500});
  const std::array<const char*, 3> cases[] = {
      {R"({"plan_id": 1, "transfer_enable": 9, "u": 8})", "ok", "8"},
      {R"({"plan_id": null, "transfer_enable": 9})", "none", "0"},
      {R"({"plan_id": null, "expired_at": 1})", "expired", "0"},
      {R"({"plan_id": 1, "transfer_enable": 9, "u": 9e18, "d": 1e300})", "exhausted", "9223372036854775807"},
  };
  for (const auto& [subscription, state, used] : cases) {
    sandbox.Lift("user/getSubscribe");
    sandbox.Answer("user/getSubscribe", subscription);
    const Reply account = core.Must(kAccount);
    EXPECT_EQ(account.Text("state"), state) << subscription;
    EXPECT_EQ(account.At("used"), used) << subscription;
    EXPECT_EQ(account.At("balance"), "0");
  }
}

TEST_P(EitherPanel, SignsUpResetsAndChangesThePassword) {
  core.Must(kLogout);
  EXPECT_EQ(core.Must(kGuestConfig).At("email_verify"), "true");
  EXPECT_EQ(core.Must(kGuestConfig).At("email_suffixes"), "(absent)");
  core.Must(kEmailCode, R"({"email": "me@example.test"})");
  core.Must(kRegister, R"({"email": "me@example.test ", "password": " first one", "email_code": " 123456"})");
  EXPECT_EQ(core.Must(kAccount).Text("email"), "me@example.test");

  core.Must(kPasswordChange, R"({"old": " first one", "password": "second one"})");
  EXPECT_EQ(core.Must(kAccount).Text("state"), "none");

  core.Must(kLogout);
  core.Must(kEmailCode, R"({"email": "me@example.test"})");
  core.Must(kPasswordReset,
            R"({"email": "me@example.test", "email_code": "123456", "password": "third one"})");
  EXPECT_EQ(core.Call(kLogin, R"({"email": "me@example.test", "password": "second one"})").Status, 422);
  EXPECT_FALSE(LoggedIn());
  core.Must(kLogin, R"({"email": "me@example.test", "password": "third one"})");
  core.Stop();
  core.Start();
  EXPECT_TRUE(LoggedIn());
}

TEST_F(RelayTest, AnswersAreCachedUntilThePanelEndsTheSignIn) {
  const Route cached[] = {kAccount, kShopPlans, kShopPaymentMethods, kNotices,
                          kTickets, kInvite,    kTrafficLog};
  for (const Route& route : cached) {
    EXPECT_EQ(core.Must(route, "cached=1").Body, "null") << route.Path;
    const std::string live = core.Must(route).Body;
    EXPECT_EQ(core.Must(route, "cached=1").Body, live) << route.Path;
  }
  sandbox.RevokeSignIns();
  EXPECT_EQ(core.Call(kOrders).Body, R"({"error":"登录已过期，请重新登录","kind":"auth"})");
  EXPECT_FALSE(LoggedIn());
  EXPECT_EQ(core.Must(kNodes).At("nodes/0"), "(absent)");
  for (const Route& route : cached) EXPECT_EQ(core.Must(route, "cached=1").Body, "null") << route.Path;
}

TEST_F(RelayTest, ABrokenPanelCostsNeitherTheSignInNorTheCache) {
  const std::string notices = core.Must(kNotices).Body;
  const std::pair<SandboxFault, std::string> cases[] = {
      {{.Status = 502, .Body = "<html><h1>Bad  gateway</h1></html>"},
       "HTTP 502，返回的不是面板数据：Bad gateway"},
      {{.Body = R"({"data": 7})"}, "服务器返回格式错误"},
      {{.Body = R"({"data": [{"title": []}]})"}, "服务器返回格式错误"},
      {{.Status = 500, .Body = R"({"message": "维护中"})"}, "维护中"},
      {{.Lose = true}, "网络连接失败，请稍后重试\\n"},
  };
  for (auto [fault, message] : cases) {
    fault.Path = "user/notice/fetch";
    sandbox.Inject(fault);
    const std::string error = core.Call(kNotices).At("error");
    EXPECT_TRUE(error.starts_with('"' + message)) << error;
    sandbox.Lift();
  }
  EXPECT_TRUE(LoggedIn());
  EXPECT_EQ(core.Must(kNotices, "cached=1").Body, notices);
}

TEST_F(RelayTest, AReadThatEndsAfterSignOutIsNotCachedForTheNextAccount) {
  auto late = CallHeldAt("user/stat/getTrafficLog", kTrafficLog);
  core.Must(kLogout);
  core.Must(kLogin, kOtherLogin);
  sandbox.Lift();
  late.wait();
  EXPECT_EQ(core.Must(kTrafficLog, "cached=1").Body, "null");
}

TEST_F(RelayTest, ALateRefusalOfAnOldTokenSignsNoOneOut) {
  sandbox.RevokeSignIns();
  auto late = CallHeldAt("user/order/fetch", kOrders);
  core.Must(kLogin, kOtherLogin);
  sandbox.Lift();
  EXPECT_EQ(late.get().Text("kind"), "");
  EXPECT_EQ(core.Must(kAccount).Text("email"), Sandbox::kOtherEmail);
}

TEST_F(RelayTest, ResettingTheSubscriptionFetchesTheNodesFromItsNewAddress) {
  const std::string before = core.Must(kNodes).At("token_hash");
  core.Must(kSubscriptionReset);
  EXPECT_NE(core.Must(kNodes).At("token_hash"), before);
}

}  // namespace
}  // namespace fenwa::testing
