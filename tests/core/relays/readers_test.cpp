// The rules by which panel records become answers, where a table says more than a round trip would.
#include <cstdlib>

#include <gmock/gmock.h>

#include "base/json_member.h"
#include "core/app/relays/account_summary.h"
#include "core/app/relays/gift_card.h"
#include "core/app/relays/html_lines.h"
#include "core/app/relays/ticket_state.h"
#include "support/expect.h"

namespace fenwa::app {
namespace {

using ::testing::ElementsAre;
using testing::Must;

constexpr int64_t kNow = 1'800'000'000;  // 2027-01-15

// Expects the members of `expected` in the record's JSON; null stands for one that is left out.
void expectMembers(const auto& record, std::string_view expected) {
  const json::Value actual = json::ToValue(record);
  for (const auto& member : Must(json::Decode<json::Object>(expected))) {
    EXPECT_EQ(json::Serialize(json::Member(actual, member.key())), json::Serialize(member.value()))
        << member.key();
  }
}

Account summaryOf(std::string_view subscription, bool xboard = false) {
  return Summarize(Must(json::Decode<panel::SubscribeInfo>(subscription)), {}, xboard, kNow);
}

TEST(AccountSummary, TellsTheStateOfTheSubscription) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"plan_id":null,"transfer_enable":9})",
       R"({"state":"none","has_plan":false,"plan_id":null,"reset_day":-1,"reason":"没有有效的订阅，请先购买套餐"})"},
      {R"({"plan_id":1,"transfer_enable":9,"u":"3.5","d":4,"reset_day":0})",
       R"({"state":"ok","used":8,"reset_day":0,"reason":null})"},
      {R"({"plan_id":1,"transfer_enable":9,"u":5,"d":4})", R"({"state":"exhausted"})"},
      {R"({"plan_id":1,"transfer_enable":9,"u":1e300,"d":9e18})",
       R"({"state":"exhausted","used":9223372036854775807})"},
      {R"({"expired_at":1800000000})", R"({"state":"expired"})"},
      {R"({"plan_id":1,"transfer_enable":9,"plan":{"renew":0}})", R"({"no_renew":true,"plan_id":1})"},
      {R"({"plan_id":1,"transfer_enable":9,"plan":{"show":0}})", R"({"no_renew":null})"},
      {R"({"plan_id":1,"transfer_enable":9,"expired_at":1,"plan":{"show":0}})", R"({"no_renew":true})"},
  };
  for (const auto& [subscription, expected] : cases) {
    SCOPED_TRACE(subscription);
    expectMembers(summaryOf(subscription), expected);
  }
}

TEST(AccountSummary, DerivesTheResetTermsByPanelType) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  constexpr int64_t kInAMonth = kNow + 31 * 86400;
  const struct {
    bool Xboard;
    int64_t Expiry;
    const char* Plan;
    const char* Expected;
  } cases[] = {
      {false, kInAMonth + 1, R"({"reset_traffic_method":1,"reset_price":0})",
       R"({"reset_price":0,"reset_cycle":1,"reset_free":true})"},
      {false, kInAMonth, R"({"reset_traffic_method":1,"reset_price":500})",
       R"({"reset_cycle":1,"reset_free":null})"},
      {false, kInt64Max, R"({"reset_traffic_method":1})",
       R"({"reset_price":null,"reset_cycle":null,"reset_unknown":null})"},
      {false, kInt64Max, R"({"reset_traffic_method":4,"reset_price":500})",
       R"({"reset_method":4,"reset_cycle":null})"},
      {true, kNow + 396 * 86400, R"({"reset_traffic_method":4,"prices":{"reset_traffic":"9.9"}})",
       R"({"reset_price":990,"reset_cycle":12,"reset_free":true,"reset_unknown":null})"},
      {true, 0, R"({"reset_traffic_method":1})",
       R"({"reset_cycle":1,"reset_free":null,"reset_unknown":true})"},
      {true, 0, R"({"prices":{"monthly":5}})", R"({"reset_price":null,"reset_unknown":null})"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.Plan);
    expectMembers(
        summaryOf(fmt::format(R"({{"expired_at":{},"plan":{}}})", each.Expiry, each.Plan), each.Xboard),
        each.Expected);
  }
}

TEST(HtmlLines, BreaksAtBlockEndsAndDecodesAfterRemovingTags) {
  EXPECT_THAT(HtmlLines("<H2>标题</H2>a<BR/>b &amp; <b>c</b></p></p>&nbsp;\n<li>&lt;i&gt; </li>1 < 2"),
              ElementsAre("标题", "a", "b & c", "<i>", "1 < 2"));
}

TEST(GiftCard, ReadsWhateverShapeThePanelSends) {
  const std::pair<const char*, const char*> previews[] = {
      {"7", R"({"supported":true,"name":"礼品卡","can_redeem":true,"reason":null})"},
      {R"({"code_info":{"expires_at":"9","template":{"name":2.5,"description":"null","type":3}},"can_redeem":0})",
       R"({"name":"2.5","description":"","mystery":true,"expires_at":0,"can_redeem":false})"},
      {R"({"code_info":{"expires_at":9.9,"template":{"type":"3"}},"can_redeem":"false"})",
       R"({"mystery":true,"expires_at":9,"can_redeem":true})"},
      {R"({"reward_preview":{"balance":1000.7,"expire_days":"1000.7","device_limit":true,"transfer_enable":1e300,"reset_package":1,"plan_validity_days":[]}})",
       R"({"rewards":{"balance":1000,"traffic_bytes":9223372036854775807,"expire_days":1001,"device_limit":1,"reset_traffic":true,"plan_days":0}})"},
  };
  for (const auto& [answer, expected] : previews) {
    SCOPED_TRACE(answer);
    expectMembers(ReadGiftPreview({Must(json::Parse(answer)), true}), expected);
  }
  EXPECT_EQ(ReadGiftResult("true").Message, "");
  EXPECT_EQ(ReadGiftResult("已到账").Message, "已到账");
}

// `authors` has a letter for each message: "u" for the user's, "s" for support's.
panel::Ticket ticket(int id, int replyStatus, std::string_view authors = {}, int status = 0) {
  panel::Ticket result;
  result.id.Value = id;
  result.reply_status.Value = replyStatus;
  result.status.Value = status;
  for (const char author : authors) result.message.emplace_back().is_me.Value = author == 'u';
  return result;
}

TEST(TicketState, FetchesAtMostThreeOpenTicketsUntilItHasLearned) {
  TicketState state;
  std::vector<int64_t> fetched;
  const auto nothingToLearn = [&](int64_t id) -> Result<panel::Ticket> {
    fetched.push_back(id);
    if (id == 3) return Fail("lost");
    return ticket(static_cast<int>(id), 0, "u");
  };
  const std::vector listing{ticket(1, 1, "", /*status=*/1), ticket(2, 0), ticket(3, 0), ticket(4, 0),
                            ticket(5, 0)};
  EXPECT_THAT(state.List(listing, nothingToLearn), ElementsAre(false, false, true, false, true));
  EXPECT_THAT(fetched, ElementsAre(2, 3, 4));

  // On this panel it is 1 that means answered.
  EXPECT_FALSE(state.Detail(ticket(9, 0, "usu")));
  EXPECT_THAT(state.List(listing, nothingToLearn), ElementsAre(true, false, false, false, false));
  EXPECT_EQ(fetched.size(), 3);

  auto changed = ticket(2, 1);
  EXPECT_THAT(state.List({changed}, nothingToLearn), ElementsAre(false));
  changed.updated_at.Value = 1;
  EXPECT_THAT(state.List({changed}, nothingToLearn), ElementsAre(true));
}

}  // namespace
}  // namespace fenwa::app
