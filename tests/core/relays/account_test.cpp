#include "relay_fixture.h"

namespace fenwa::testing {
namespace {

using namespace protocol;

using Account = RelayTest;
using AccountOnEitherPanel = EitherPanelTest;
INSTANTIATE_TEST_SUITE_P(, AccountOnEitherPanel, kPanelTypes, PanelTypeName);

TEST_P(AccountOnEitherPanel, RegistersResetsThePasswordAndSignsIn) {
  SignOut();
  EXPECT_EQ(Text(Call(kGuestConfig)),
            fmt::format(R"({{"tos_url":"{}/terms","email_verify":true,"invite_force":false}})",
                        sandbox.Info().Website));
  sandbox.Set("guest/email_whitelist_suffix", R"(["example.test"])");
  EXPECT_EQ(Text(Call(kGuestConfig).at("email_suffixes")), R"(["example.test"])");

  Call(kEmailCode, {{"email", " a@example.test\n"}});
  EXPECT_EQ(LastParams("passport/comm/sendEmailVerify"), (Params{{"email", "a@example.test"}}));
  EXPECT_EQ(Refusal(kRegister, {{"email", "a@example.test"}, {"password", "long enough"}}), "邮箱验证码有误");
  EXPECT_FALSE(SignedIn());
  Call(kRegister, {{"email", " a@example.test "},
                   {"password", " spaced out "},
                   {"email_code", " 123456 "},
                   {"invite_code", " X "}});
  EXPECT_EQ(LastParams("passport/auth/register"), (Params{{"email", "a@example.test"},
                                                          {"password", " spaced out "},
                                                          {"email_code", "123456"},
                                                          {"invite_code", "X"}}));
  EXPECT_EQ(Call(kAccount).at("state"), "none");

  SignOut();
  Call(kPasswordReset, {{"email", " a@example.test"}, {"email_code", "123456 "}, {"password", "second one"}});
  EXPECT_FALSE(SignedIn());
  EXPECT_EQ(Refusal(kLogin, {{"email", "a@example.test"}, {"password", " spaced out "}}), "邮箱或密码错误");
  Call(kLogin, {{"email", "a@example.test "}, {"password", "second one"}});
  EXPECT_TRUE(SignedIn());
}

TEST_P(AccountOnEitherPanel, StaysSignedInThroughAPasswordChange) {
  EXPECT_EQ(Refusal(kPasswordChange, {{"old", "wrong"}, {"password", "a new password"}}), "旧密码有误");
  Call(kPasswordChange, {{"old", sandbox.Info().Password}, {"password", "a new password"}});
  EXPECT_EQ(Call(kAccount).at("state"), "ok");
  // Only the standard panel ends the old sign-in.
  EXPECT_EQ(sandbox.Received("passport/auth/login").size(), Xboard() ? 0 : 1);
}

TEST_F(Account, EndsSignedOutWhenTheNewPasswordCannotSignIn) {
  sandbox.Inject({.Path = "passport/auth/login", .Status = 500, .Body = "{}"});
  EXPECT_EQ(
      Try(kPasswordChange, {{"old", sandbox.Info().Password}, {"password", "a new password"}}).error().Kind,
      "auth");
  EXPECT_FALSE(SignedIn());
}

TEST_P(AccountOnEitherPanel, SummarizesTheAccountEvenWithoutTheUserRecord) {
  for (const auto& [key, value] :
       Params{{"u", "1"}, {"d", R"("2")"}, {"transfer_enable", "10"}, {"expired_at", "4000000000"}}) {
    sandbox.Set("user/" + key, value);
  }
  sandbox.Set("plans/1/content", R"("<p>快</p>")");
  EXPECT_EQ(
      Text(Call(kAccount)),
      R"({"email":"demo@example.test","plan_name":"标准版","has_plan":true,"expired_at":4000000000,"reset_day":12,)"
      R"("used":3,"total":10,"state":"ok","balance":1250,"commission":8640,"remind_expire":true,)"
      R"("remind_traffic":true,"plan_id":2,"reset_price":1500,"reset_method":1,"reset_cycle":1,)"
      R"("reset_free":true,"plan_content":"<p>快</p>"})");

  sandbox.Inject({.Path = "user/info", .Status = 500, .Body = "{}"});
  const auto account = Call(kAccount);
  EXPECT_EQ(account.at("balance"), 0);
  EXPECT_EQ(account.at("used"), 3);

  sandbox.Inject({.Path = "user/getSubscribe", .Status = 500, .Body = R"({"message":"维护中"})"});
  EXPECT_EQ(Refusal(kAccount), "维护中");
  EXPECT_THAT(Text(Call(kLogs)), HasSubstr("套餐同步失败：维护中"));
}

TEST_F(Account, FetchesTheNodesWhenTheSubscriptionAddressChanges) {
  Call(kAccount);
  EXPECT_EQ(NodeFetches(), 0);

  sandbox.Set("user/subscription_token", R"("reset-on-the-web-site")");
  Call(kAccount);
  EXPECT_EQ(NodeFetches(), 1);

  Call(kSubscriptionReset);
  EXPECT_EQ(NodeFetches(), 1);
  sandbox.Inject({.Path = "client/subscribe", .Status = 500});
  EXPECT_EQ(Refusal(kSubscriptionReset), "节点更新失败，已保留原节点，请重试");
}

TEST_P(AccountOnEitherPanel, DescribesTheClient) {
  sandbox.Set(
      "config",
      R"({"website":"https://new.test","terms_url":"t","mac":{"update_url":" HTTPS://Dl.test/a.pkg?v=1 "}})");
  RefreshRemote();
  EXPECT_EQ(
      Text(Call(kInfo)),
      fmt::format(
          R"({{"app_name":"Fenwa","brand_color":"#3B6EF5","website":"https://new.test","privacy_url":"",)"
          R"("terms_url":"t","support_url":"{}/widget?website_token=sandbox#/messages",)"
          R"("support_hosts":["127.0.0.1"],"support_pins":["{}"],"version_name":"1.0.0",)"
          R"("version_code":100,"deposit":{},"download_url":"https://dl.test/a.pkg?v=1"}})",
          sandbox.Info().PanelUrls[0], sandbox.Info().Pin, !Xboard()));
}

}  // namespace
}  // namespace fenwa::testing
