#include "core/panel/records.h"

#include "core/panel/support_pages.h"
#include "protocol/support_chat.h"
#include "support/expect.h"

namespace fenwa::panel {
namespace {

using testing::Must;
using Texts = std::vector<std::string>;

TEST(Num, ReadsWhateverAPanelSends) {
  const std::pair<const char*, int64_t> cases[] = {
      {"2.5", 3},           {"-2.5", -3},
      {R"(" 12.4 ")", 12},  {"true", 1},
      {"false", 0},         {"null", 0},
      {R"("")", 0},         {R"("12 GB")", 0},
      {"[1]", 0},           {R"("NaN")", 0},
      {"1e300", kInt64Max}, {R"("-1e999")", kInt64Min},
      {"1e999", kInt64Max}, {"18446744073709551615", kInt64Max},
  };
  for (const auto& [text, expected] : cases) {
    const OptNum number = Must(json::Decode<OptNum>(text));
    EXPECT_EQ(number.Int(), expected) << text;
    EXPECT_TRUE(std::isfinite(number.Value)) << text;
    EXPECT_EQ(number.Present, text != std::string_view("null")) << text;
  }
}

TEST(Plan, ListsThePricesItHas) {
  const auto plan = [](std::string_view text) { return Must(json::Decode<Plan>(text)); };
  EXPECT_EQ(
      json::Encode(plan(R"({"reset_price": 0, "year_price": "99.5", "month_price": null})").PeriodList()),
      R"([{"key":"year_price","label":"年付","amount":100},{"key":"reset_price","label":"流量重置包","amount":0}])");
  EXPECT_EQ(plan(R"({"reset_price": 0, "prices": {"reset_traffic": 5}})").StoredResetPrice(), 0);
  EXPECT_EQ(plan(R"({"prices": {"reset_traffic": "19.99"}})").StoredResetPrice(), 1999);
  EXPECT_EQ(plan(R"({"prices": []})").StoredResetPrice(), std::nullopt);
}

TEST(SubscribeInfo, SaysWhyItCannotBeUsed) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"plan_id": 1, "transfer_enable": 10, "u": 4, "d": 5, "expired_at": 101})", ""},
      {R"({"plan_id": 1, "transfer_enable": 10, "expired_at": null})", ""},
      {R"({"expired_at": 100})", "套餐已过期，续费后即可更新节点"},
      {R"({"plan_id": 1, "transfer_enable": 10, "u": 5, "d": 5})",
       "本周期流量已用尽，重置流量后即可继续使用。"},
      {R"({"plan_id": 1, "transfer_enable": 10, "u": 9e18, "d": 9e18})",
       "本周期流量已用尽，重置流量后即可继续使用。"},
      {R"({"plan_id": null, "transfer_enable": 10})", "没有有效的订阅，请先购买套餐"},
      {R"({"plan_id": 1})", "没有有效的订阅，请先购买套餐"},
  };
  for (const auto& [text, reason] : cases)
    EXPECT_EQ(Must(json::Decode<SubscribeInfo>(text)).UnavailableReason(100), reason) << text;
}

TEST(SupportPages, ComeFromTheRemoteConfigurationElseFromTheTenant) {
  const std::string crisp = "https://" + protocol::ChatHost() + "/chat/embed/?website_id=";
  const std::string widget = "/widget?website_token=a%26b#/messages";
  const Texts both{"https://a.test" + widget, "http://b.test/chat" + widget};
  EXPECT_EQ(SupportPages("crisp", "own", {.type = "crisp", .website_id = "x&y"}), Texts{crisp + "x%26y"});
  EXPECT_EQ(SupportPages("crisp", "own", {.type = "chatwoot", .base_url = "https://a.test"}),
            Texts{crisp + "own"});
  EXPECT_EQ(SupportPages("crisp", "own",
                         {.type = "chatwoot",
                          .base_url = "https://a.test/",
                          .token = "a&b",
                          .backup_urls = {"https://a.test", "http://b.test/chat"}}),
            both);
  EXPECT_EQ(
      SupportPages("chatwoot", "https://a.test/，ftp://c.test; http://b.test/chat https://a.test|a&b", {}),
      both);
  EXPECT_EQ(SupportPages("chatwoot", "https://a.test", {}), Texts{});
}

}  // namespace
}  // namespace fenwa::panel
