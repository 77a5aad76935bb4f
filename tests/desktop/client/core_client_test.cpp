/*
 * Drives the typed client against a fake core and compares what goes over the wire, and what comes
 * back, with literal text. Request tests make a call and then read the body or query that the core
 * recorded; answer tests set a reply for a route before calling the method that uses it. Failures
 * are compared as "kind|message", with nothing before the bar when there is no kind. The record
 * and socket path tests at the end exchange nothing with the core.
 */
#include <unistd.h>

#include <filesystem>

#include "client_test.h"
#include "protocol/names.h"

namespace fenwa::desktop {
namespace {

using namespace protocol;
using testing::JsonObject;

// setPrefs leaves "tun" out when its third argument is omitted but sends an explicit false, so the
// two differ on the wire.
TEST_F(ClientTest, BodiesHoldExactlyTheKeysThatTheCoreReads) {
  // Empty strings are still sent as keys, and a chain given just its id is written out with the
  // defaults of its exit, such as port "1080". The plan id 9007199254740993 is 2^53 + 1, the
  // smallest positive integer that a double cannot hold.
  const struct {
    std::function<void()> call;
    Route route;
    const char* body;
  } cases[] = {
      {[&] { client.setPrefs("n", "rule"); }, kPrefs, R"({"node": "n", "mode": "rule"})"},
      {[&] { client.setPrefs("", "global", false); }, kPrefs,
       R"({"node": "", "mode": "global", "tun": false})"},
      {[&] { client.resetPassword("e", "c", "p"); }, kPasswordReset,
       R"({"email": "e", "email_code": "c", "password": "p"})"},
      {[&] { client.placeOrder(9007199254740993, "year"); }, kShopOrder,
       R"({"plan_id": 9007199254740993, "period": "year", "coupon": ""})"},
      {[&] { client.closeConnection(""); }, kConnectionsClose, R"({"id": ""})"},
      {[&] { client.setAdvanced({.chains = {{.id = "C"}}}); }, kSetAdvanced,
       R"({"custom_rules": [], "chain_enabled": false, "lan_share": false, "lan_port": 7890, "chains": [
           {"id": "C", "entries": [], "enabled": true, "exit": {"name": "", "type": "socks5", "host": "",
            "port": "1080", "auth": false, "username": "", "password": "", "tls": false, "sni": ""}}]})"},
  };
  // Each body is checked right after its call, because two cases share kPrefs and LastBody gives
  // the latest one.
  for (const auto& [call, route, body] : cases) {
    call();
    EXPECT_TRUE(core.LastBody(route) == JsonObject(body)) << body;
  }
}

// Escaping works on UTF-8 bytes, so U+3000 becomes %E3%80%80. It is stricter than usual URL
// encoding: "-", ".", "_" and "~" are escaped too, while letters, marks and numbers of other
// scripts pass unescaped.
TEST_F(ClientTest, ATradeNumberCannotChangeTheRequest) {
  const std::pair<QString, QByteArray> cases[] = {
      {"A1 /&=\r\n", "A1%20%2F%26%3D%0D%0A"},
      {"+%-._~", "%2B%25%2D%2E%5F%7E"},
      // Han, Arabic-Indic and combining letters, marks and numbers stay; an ideographic space does not.
      {"单号٣e\u0301\u3000Ⅻ", "单号٣e\u0301%E3%80%80Ⅻ"},
  };
  for (const auto& [tradeNo, query] : cases) {
    client.orderStatus(tradeNo);
    EXPECT_EQ(core.Calls(kOrdersStatus).back().Query, "trade_no=" + query) << tradeNo.toStdString();
  }
}

// A missing tag, a wrong type, a fraction where a whole number belongs, or a top level that is no
// object each fail the answer; no partial list is returned.
TEST_F(ClientTest, OneBadMemberFailsTheWholeAnswer) {
  for (const char* body : {R"({"nodes": [{"tag": "a"}, {"type": "vmess"}]})", R"({"testing": 1})",
                           R"({"latency": {"a": 1.5}})", R"({"updated_at": "1"})", "[]", "null"}) {
    core.Answer(kNodes, body);
    EXPECT_EQ(failureOf(client.nodes()), "|bad answer from core (/v1/nodes)") << body;
  }
  // A null member counts as absent and an unknown one is ignored, so neither makes the answer
  // fail.
  core.Answer(kNodes,
              R"({"nodes": [{"tag": "a", "region": null}, {"tag": "h", "type": "tuic", "udp_only": true}],
                           "latency": {"a": -1}, "other": 1})");
  EXPECT_TRUE(answerOf(client.nodes()) ==
              (NodeList{.nodes = {{.tag = "a"}, {.tag = "h", .type = "tuic", .udp_only = true}},
                        .latency = {{"a", -1}}}));
  // Without a cached copy the answer is empty rather than a failure.
  EXPECT_FALSE(answerOf(client.plans(Copy::cached)));
}

// Unlike the node list, settings survive bad members: "lan_share" is kept while "lan_port", a
// string here, returns to its default. A list with one bad element falls back as a whole, so the
// valid first rule goes too.
TEST_F(ClientTest, AdvancedSettingsFallBackKeyByKey) {
  core.Answer(kAdvanced, R"({"nodes": ["a"], "settings": {"lan_share": true, "lan_port": "1",
      "custom_rules": [{"id": "1", "type": "t", "value": "v", "target": "direct"}, {"id": "2"}],
      "chains": [{"entries": ["a", 1], "enabled": null, "exit": {"host": "h", "port": 8080}}]}})");
  const AdvancedState state = answerOf(client.advanced());
  // The chain came without an id and gets a generated one of 36 characters, the length of a UUID
  // without braces. It differs between runs, so it is copied into the expected value.
  const QString id = state.settings.chains.value(0).id;
  EXPECT_EQ(id.size(), 36);
  const AdvancedSettings expected{.chains = {{.id = id, .exit = {.host = "h"}}}, .lan_share = true};
  EXPECT_TRUE(state == (AdvancedState{expected, {"a"}}));
}

TEST_F(ClientTest, AnErrorAnswerIsNeitherALogNorALogo) {
  core.Refuse(kLogsExport, "no log");
  EXPECT_EQ(failureOf(client.exportLogs()), "|no log");
  // A refused logo turns into an empty answer, whereas a refused log export stays a failure.
  core.Refuse(kLogo, "no logo");
  EXPECT_EQ(answerOf(client.logo()), "");
}

TEST_F(ClientTest, RecordsDescribeThemselves) {
  // Tags are stripped from the plan name, and a deposit's title leaves out the period label.
  EXPECT_EQ((Order{.plan_name = "<b>Pro</b>", .period_label = "月付"}).title(), "Pro · 月付");
  EXPECT_EQ((Order{.plan_name = "充值", .period = "deposit", .period_label = "一次性"}).title(), "充值");
  EXPECT_EQ(Order::statusText(4) + Order::statusText(5) + Order::statusText(-1), "已折抵未知未知");
  EXPECT_EQ((PayMethod{.name = "Card", .fee_percent = 0.6}).label(), "Card（手续费 0.6%）");
  EXPECT_EQ((PayMethod{.name = "Card", .fee_fixed = 100}).label(), "Card");
  EXPECT_FALSE((Conflicts{.apps = {"app"}}).any());

  // fromPrice passes over the reset price and gives 90 although the month costs 9, so it is not
  // the lowest price.
  const StorePlan plan{.periods = {{"reset_price", "", 1}, {"year_price", "", 90}, {"month_price", "", 9}}};
  EXPECT_EQ(plan.fromPrice().value().amount, 90);
  EXPECT_EQ(plan.resetPrice().value().amount, 1);

  EXPECT_TRUE(GiftRewards().lines().isEmpty());
  // Balance is in hundredths, 1234 giving 12.34, and traffic uses steps of 1024, 1536 bytes giving
  // 1.5 KB.
  const GiftRewards rewards{.balance = 1234, .traffic_bytes = 1536, .plan_name = "VIP", .plan_days = 30};
  EXPECT_TRUE(rewards.lines() ==
              (QList<RewardLine>{{"账户余额", "+ ¥12.34"}, {"流量", "+ 1.5 KB"}, {"套餐", "VIP · 30 天"}}));
}

// The per-user core's socket is where the core puts it, and nowhere that others could have written to.
TEST(CoreClientSockets, AreTheServicesAndThoseInTheUsersOwnFolder) {
  // XDG_RUNTIME_DIR has to be set in the environment, since a path cannot be built from a null
  // pointer.
  const std::filesystem::path own = std::getenv("XDG_RUNTIME_DIR");
  const QString service = QString::fromStdString(ServiceSocketPath("t"));
  EXPECT_EQ(CoreClient::socketPathsOf("t"),
            (QStringList{service, QString::fromStdString(UserSocketPath("t", own.native(), ::getuid()))}));
  std::filesystem::permissions(own, std::filesystem::perms::others_write, std::filesystem::perm_options::add);
  EXPECT_EQ(CoreClient::socketPathsOf("t"), QStringList{service});
  // The folder belongs to the whole test process, so its permissions are put back for whatever
  // runs next.
  std::filesystem::permissions(own, std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
}

}  // namespace
}  // namespace fenwa::desktop
