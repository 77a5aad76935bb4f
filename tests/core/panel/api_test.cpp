#include "core/panel/api.h"

#include <fmt/format.h>

#include "base/url.h"
#include "support/sandbox/panel_rig.h"

namespace fenwa::panel {
namespace {

using namespace testing;
using Params = std::map<std::string, std::string>;

Result<> done(const auto& result) {
  if (!result) return Fail(result.error());
  return {};
}

struct APITest : ::testing::Test, PanelRig {};

// Every endpoint, as a customer would meet them. The sandbox refuses a wrong method, path or key.
void useEveryEndpoint(const std::string& panelType) {
  PanelRig rig({.PanelType = panelType});
  API& api = rig.api;
  const Context& ctx = rig.ctx;
  const bool xboard = panelType == "xboard";

  EXPECT_EQ(Must(api.GuestConfig(ctx)).is_email_verify.Int(), 1);
  EXPECT_EQ(Must(api.UserInfo(ctx)).balance.Int(), 1250);
  EXPECT_EQ(Must(api.Subscribe(ctx)).plan.value().name, "标准版");
  Must(api.ResetSecurity(ctx));

  EXPECT_EQ(Must(api.Plans(ctx)).at(0).month_price.Int(), 1200);
  EXPECT_EQ(Must(api.PlanByID(ctx, 3)).name, "专业版");
  EXPECT_EQ(Must(api.PaymentMethods(ctx)).at(1).handling_fee_percent.Value, 0.6);
  EXPECT_EQ(Must(api.CheckCoupon(ctx, "PRO10", 3)).value.Int(), 1000);
  const auto trade = Must(json::FromValue<std::string>(Must(api.SaveOrder(ctx, 3, "month_price", "PRO10"))));
  EXPECT_EQ(Must(api.OrderDetail(ctx, trade)).discount_amount.Int(), 1000);
  EXPECT_TRUE(Must(api.Checkout(ctx, trade, 1)).data.starts_with("http"));
  EXPECT_EQ(Must(api.OrderStatus(ctx, trade)), 0);
  Must(api.CancelOrder(ctx, trade));
  EXPECT_EQ(Must(api.Orders(ctx)).at(0).status.Int(), 2);
  if (!xboard) {
    EXPECT_EQ(Must(api.OrderDetail(ctx, Must(api.SaveDeposit(ctx, 500)))).total_amount.Int(), 500);
  }

  EXPECT_EQ(Must(api.GiftCardCheck(ctx, "GIFT-2000")).supported, xboard);
  Must(api.RedeemGiftCard(ctx, "GIFT-2000"));
  Must(api.CreateInviteCode(ctx));
  EXPECT_EQ(Must(api.Invite(ctx)).codes.size(), 2U);
  EXPECT_EQ(Must(api.CommissionLogs(ctx)).at(0).get_amount.Int(), 1360);
  Must(api.TransferCommission(ctx, 40));
  EXPECT_EQ(Must(api.UserInfo(ctx)).commission_balance.Int(), 8600);
  Must(api.Withdraw(ctx, Must(api.CommConfig(ctx)).withdraw_methods.value().at(0), "me"));
  EXPECT_GT(Must(api.TrafficLog(ctx)).at(0).d.Int(), 0);

  EXPECT_EQ(Must(api.Notices(ctx)).size(), 4U);
  Must(api.CreateTicket(ctx, "主题", 0, "a&b=c +%\n"));
  const int64_t ticket = Must(api.Tickets(ctx)).at(0).id.Int();
  EXPECT_EQ(Must(api.Ticket(ctx, ticket)).message.at(0).message, "a&b=c +%\n");
  Must(api.ReplyTicket(ctx, 3, "好"));
  Must(api.CloseTicket(ctx, ticket));

  Must(api.ChangePassword(ctx, rig.info.Password, "another-password"));
  Must(api.SendEmailCode(ctx, "third@example.test"));
  Must(api.Register(ctx, "third@example.test", "first-password", Sandbox::kEmailCode, ""));
  Must(api.ResetPassword(ctx, "third@example.test", Sandbox::kEmailCode, "second-password"));
  Must(api.Login(ctx, "third@example.test", "second-password"));
}

TEST(API, UsesEveryEndpointOfAStandardPanel) { useEveryEndpoint("standard"); }
TEST(API, UsesEveryEndpointOfAnXboardPanel) { useEveryEndpoint("xboard"); }

TEST_F(APITest, SendsTheTokenLanguageAndRefererWhereTheyBelong) {
  Context japanese;
  japanese.Language = "ja-JP";
  japanese.Referer = "https://shop.test/";
  Must(api.SaveOrder(japanese, 3, "month_price", ""));
  SandboxRequest order = sandbox.Received("user/order/save").at(0);
  EXPECT_EQ(order.Params, (Params{{"plan_id", "3"}, {"period", "month_price"}}));
  EXPECT_EQ(order.Headers["authorization"], token);
  EXPECT_EQ(order.Headers["content-language"], "ja-JP");
  EXPECT_EQ(order.Headers["referer"], "https://shop.test/");

  Must(api.GuestConfig(ctx));
  SandboxRequest guest = sandbox.Received("guest/comm/config").at(0);
  EXPECT_EQ(guest.Headers["content-language"], "zh-CN");
  EXPECT_FALSE(guest.Headers.contains("authorization"));

  token.clear();
  EXPECT_EQ(api.UserInfo(ctx).error().Kind, "auth");
  EXPECT_TRUE(sandbox.Received("user/info").empty());
}

TEST_F(APITest, PutsBadAnswersIntoWords) {
  const std::tuple<int, std::string, std::string, std::string> cases[] = {
      {401, "{}", "登录已过期，请重新登录", "auth"},
      {403, R"({"message": "no"})", "登录已过期，请重新登录", "auth"},
      {500, R"({"message": "余额不足"})", "余额不足", ""},
      {429, R"({"message": 1})", "请求失败（429）", ""},
      {200, R"({"data": null})", "服务器返回格式错误", ""},
      {200, R"({"data": {"email": []}})", "服务器返回格式错误", ""},
      {403, "<html>\n<h1>Access</h1>\t denied</html>", "HTTP 403，返回的不是面板数据：Access denied", ""},
      {200, std::string(70, 'x'), "HTTP 200，返回的不是面板数据：" + std::string(60, 'x'), ""},
      {502, "", "HTTP 502，返回的不是面板数据", ""},
  };
  for (const auto& [status, body, message, kind] : cases) {
    sandbox.Inject({.Path = "user/info", .Status = status, .Body = body});
    const auto user = api.UserInfo(ctx);
    ASSERT_EQ(ErrorOf(user), message);
    EXPECT_EQ(user.error().Kind, kind) << body;
    sandbox.Lift();
  }
  sandbox.Inject(
      {.Path = "passport/auth/login", .Times = 1, .Status = 403, .Body = R"({"message": "账户已停用"})"});
  EXPECT_EQ(api.Login(ctx, "a", "b").error(), Refuse("账户已停用", {}, 403).error());
  sandbox.Answer("passport/auth/login", "{}");
  EXPECT_EQ(ErrorOf(api.Login(ctx, "a", "b")), "服务器返回格式错误");
}

TEST_F(APITest, AnOrderStatusIsReadInEveryFormElseFromTheDetail) {
  const std::pair<const char*, int> cases[] = {
      {"3", 3}, {R"("1")", 1}, {R"({"status": "4"})", 4}, {R"("paid")", 2}, {"null", 2}};
  for (const auto& [data, status] : cases) {
    sandbox.Answer("user/order/detail", R"({"status": 2})");
    sandbox.Answer("user/order/check", data);
    EXPECT_EQ(Must(api.OrderStatus(ctx, "1")), status) << data;
    sandbox.Lift();
  }
}

TEST_F(APITest, MovesToTheDomainThatAnswersAndRemembersIt) {
  sandbox.Stop("panel");
  Must(api.SaveOrder(ctx, 3, "month_price", ""));
  EXPECT_EQ(sandbox.Received("user/order/save").size(), 1U);
  EXPECT_EQ(Must(Domains(tenant, store, clock).Current()), info.PanelUrls[1]);

  sandbox.Stop("backup");
  EXPECT_EQ(ErrorOf(api.UserInfo(ctx)), "网络连接失败，请稍后重试\n127.0.0.1：无法连接");
  sandbox.Start("panel");
  Must(api.UserInfo(ctx));
}

TEST_F(APITest, TriesThreeDomainsAtATimeAndNoneButTheTenants) {
  tenant.APIDomains = {"https://a", "https://b", "https://a", "https://c", "https://d"};
  Must(store.Write("api_domain.txt", "https://elsewhere"));
  Domains many(tenant, store, clock);
  const std::vector<std::string> first{"https://a", "https://b", "https://c"};
  EXPECT_EQ(many.Candidates(), first);
  for (const std::string& domain : first) many.MarkBad(domain);
  EXPECT_EQ(Must(many.Current()), "https://d");
  clock.Advance(1h);
  EXPECT_EQ(many.Candidates(), first);
}

TEST_F(APITest, ARequestThatChangesThingsIsNotSentAgainWhenItsAnswerIsLost) {
  const std::pair<std::string, std::function<Result<>()>> changes[] = {
      {"user/order/save", [&] { return done(api.SaveOrder(ctx, 3, "month_price", "")); }},
      {"user/resetSecurity", [&] { return api.ResetSecurity(ctx); }},
      {"user/invite/save", [&] { return api.CreateInviteCode(ctx); }},
  };
  for (const auto& [path, change] : changes) {
    const std::string again = info.PanelUrls[0] + "/api/v1/" + path;
    for (SandboxFault fault : {SandboxFault{.Lose = true}, SandboxFault{.Cut = true},
                               SandboxFault{.Status = 504, .Body = "<html>"},
                               SandboxFault{.Status = 307, .Headers = {{"Location", again}}}}) {
      fault.Path = path;
      fault.Times = 1;
      sandbox.ForgetReceived();
      sandbox.Inject(fault);
      EXPECT_FALSE(change()) << path;
      EXPECT_EQ(sandbox.Received(path).size(), 1U) << path;
    }
  }
  sandbox.Inject({.Path = "user/coupon/check", .Times = 1, .Lose = true});
  Must(api.CheckCoupon(ctx, "PRO10", 3));
  sandbox.Inject({.Path = "user/info", .Times = 1, .Lose = true});
  Must(api.UserInfo(ctx));
}

TEST_F(APITest, TheLastGoodRemoteConfigurationStays) {
  sandbox.PublishRelease(200, 10);
  sandbox.Inject({.Path = tenant.ConfigPath, .Listener = "panel", .Status = 404});
  Must(remote.Refresh(ctx));
  sandbox.Inject({.Path = tenant.ConfigPath, .Listener = "backup", .Body = "null"});
  EXPECT_FALSE(remote.Refresh(ctx));
  EXPECT_EQ(remote.Get().mac.version_code.Int(), 200);
  EXPECT_EQ(Remote(tenant, stack, domains, store).Get().mac.version_code.Int(), 200);
}

TEST_F(APITest, AReleaseCountsOnlyWhenEveryStepWasOverHttps) {
  sandbox.PublishRelease(200, 10);
  sandbox.Inject({.Path = tenant.ConfigPath,
                  .Times = 1,
                  .Status = 302,
                  .Headers = {{"Location", "http://127.0.0.1:" + std::to_string(info.SitePort) + "/terms"}}});
  sandbox.Inject(
      {.Path = "/terms", .Status = 302, .Headers = {{"Location", info.PanelUrls[0] + tenant.ConfigPath}}});
  Must(remote.Refresh(ctx));
  EXPECT_EQ(remote.Get().website, info.Website);
  EXPECT_EQ(remote.Get().mac.update_url, "");
}

TEST_F(APITest, AReleaseCountsOnlyFromThePanelsOwnOrigins) {
  sandbox.PublishRelease(200, 10);
  const auto redirectTo = [&](const std::string& base) {
    sandbox.Lift();
    sandbox.Inject({.Path = tenant.ConfigPath,
                    .Listener = "panel",
                    .Status = 302,
                    .Headers = {{"Location", base + tenant.ConfigPath}}});
    Must(remote.Refresh(ctx));
    return remote.Get();
  };
  // The other panel domain shares the host, and the secure site is the same server under another name.
  EXPECT_EQ(redirectTo(info.PanelUrls[1]).mac.version_code.Int(), 200);
  const panel::RemoteConfig elsewhere = redirectTo(info.SecureSiteUrl);
  EXPECT_EQ(elsewhere.website, info.Website);
  EXPECT_EQ(elsewhere.mac.version_code.Int(), 0);
  EXPECT_EQ(sandbox.Received(tenant.ConfigPath).back().Listener, "secure-site");

  // The panel's host on another port is another server.
  const std::string otherPort =
      fmt::format("https://{}:{}", Url::Parse(info.PanelUrls[0])->Host, Url::Parse(info.SecureSiteUrl)->Port);
  EXPECT_EQ(redirectTo(otherPort).mac.version_code.Int(), 0);
  EXPECT_EQ(sandbox.Received(tenant.ConfigPath).back().Listener, "secure-site");
}

}  // namespace
}  // namespace fenwa::panel
