/*
 * Tests what the user reads and writes when asking for help: notices, tickets and the choice of a
 * chat page. The first tests go through the relays of a running core, with panel data set in the
 * sandbox. The last one builds SupportChat by hand on a ManualClock, because the age at which a
 * chosen page goes stale cannot be waited for.
 */
#include "base/file.h"
#include "core/app/relays/support_chat.h"
#include "relay_fixture.h"
#include "support/manual_clock.h"

namespace fenwa::testing {
namespace {

using namespace protocol;

using Support = RelayTest;
using SupportOnEitherPanel = EitherPanelTest;
INSTANTIATE_TEST_SUITE_P(, SupportOnEitherPanel, kPanelTypes, PanelTypeName);

// Both chat tests configure the token t, so a page differs from the others by its base alone.
std::string widget(const std::string& base) { return base + "/widget?website_token=t#/messages"; }

TEST_P(SupportOnEitherPanel, ListsTheVisibleNotices) {
  // A notice without a show field is visible. The lines are split at the break and have their
  // entities decoded, while content stays as the panel sent it.
  sandbox.Set(
      "notices",
      R"([{"id":1,"show":0},{"id":2,"title":"T","content":"a<br>b &amp; c","created_at":3,"updated_at":"4"},{"id":3}])");
  EXPECT_EQ(
      Text(Call(kNotices)),
      R"([{"id":2,"title":"T","lines":["a","b & c"],"content":"a<br>b &amp; c","created_at":3,"updated_at":4},)"
      R"({"id":3,"title":"","lines":null,"content":"","created_at":0,"updated_at":0}])");
}

TEST_P(SupportOnEitherPanel, FollowsATicketWhicheverWayThePanelCountsReplies) {
  EXPECT_EQ(Column(Call(kTickets), "replied"), "[true,false,true]");
  // The first listing asks the panel twice. The count of 4 further down, after two more listings,
  // shows that these took one request each.
  EXPECT_EQ(sandbox.Received("user/ticket/fetch").size(), 2);

  EXPECT_EQ(Refusal(kTicketsCreate, {{"subject", " "}, {"message", "m"}}), "请填写主题和问题描述");
  Call(kTicketsCreate, {{"subject", " 连不上 "}, {"level", 0}, {"message", " 一 "}});
  EXPECT_EQ(Call(kTickets).at(0).at("replied"), false);
  // The sandbox starts with three tickets, so the one just created has the id 4.
  sandbox.AnswerTicket(4, "二");
  EXPECT_EQ(Call(kTickets).at(0).at("replied"), true);
  EXPECT_EQ(sandbox.Received("user/ticket/fetch").size(), 4);

  // The message is an ideographic space, which counts as blank just like an ASCII one.
  EXPECT_EQ(Refusal(kTicketsReply, {{"id", 4}, {"message", "\u3000"}}), "请输入回复内容");
  Call(kTicketsReply, {{"id", 4}, {"message", " 三 "}});
  Call(kTicketsClose, {{"id", 4}});
  const auto ticket = Call(kTicketsGet, {{"id", 4}});
  EXPECT_THAT(
      Text(ticket),
      StartsWith(R"({"id":4,"subject":"连不上","level":0,"closed":true,"replied":false,"updated_at":)"));
  EXPECT_EQ(Column(ticket.at("messages"), "message"), R"(["一","二","三"])");
  EXPECT_EQ(Column(ticket.at("messages"), "is_me"), "[true,false,true]");

  // An unknown reply_status reads as not replied, and the preview comes from the first message.
  sandbox.Answer("user/ticket/fetch",
                 R"([{"id":8,"level":2,"reply_status":7,"message":[{"message":"first"},{}]}])");
  EXPECT_EQ(
      Text(Call(kTickets)),
      R"([{"id":8,"subject":"","level":2,"closed":false,"replied":false,"updated_at":0,"preview":"first"}])");
}

TEST_F(Support, OpensTheFirstChatPageThatAnswers) {
  const auto& info = sandbox.Info();
  Call(kSupportOpen);
  EXPECT_THAT(sandbox.Received("/widget"), IsEmpty()) << "a single page needs no probe";

  sandbox.Set("config/support", Text({{"type", "chatwoot"},
                                      {"token", "t"},
                                      {"base_url", info.PanelUrls[0]},
                                      {"backup_urls", json::Array{info.PanelUrls[1], info.Website}}}));
  // Listener limits the fault to one address, so the same path still works on the other two.
  sandbox.Inject({.Path = "/widget", .Listener = "panel", .Status = 503});
  RefreshRemote();
  const std::string primary = widget(info.PanelUrls[0]);
  // The probe runs in the background after the refresh, so the address may change a moment later.
  ASSERT_TRUE(Eventually([&] { return Call(kInfo).at("support_url") == widget(info.PanelUrls[1]).c_str(); }));
  // The key stays that of the first page, whichever page is chosen.
  EXPECT_EQ(Call(kInfo).at("support_key"), primary.c_str());

  sandbox.Inject({.Path = "/widget", .Listener = "backup", .Status = 503});
  // Opening probes afresh and reaches the third page. Three pages give two hosts, since a host
  // that pages share is listed once.
  EXPECT_EQ(Text(Call(kSupportOpen)),
            fmt::format(R"({{"url":"{}","key":"{}","hosts":["127.0.0.1","localhost"],"pins":["{}"]}})",
                        widget(info.Website), primary, info.Pin));
  sandbox.Inject({.Path = "/widget", .Status = 503});
  // When no page answers, the first is offered all the same.
  EXPECT_EQ(Call(kSupportOpen).at("url"), primary.c_str());

  sandbox.Set("config/support", R"({"type":"crisp","website_id":"w"})");
  RefreshRemote();
  EXPECT_EQ(Text(Call(kSupportOpen)),
            fmt::format(R"({{"url":"{0}","key":"{0}"}})", "https://127.0.0.1:1/chat/embed/?website_id=w"));
}

TEST(SupportChat, RenewsAStaleChoiceOnceAndWithoutWaiting) {
  Sandbox sandbox;
  const std::string first = fmt::format("http://127.0.0.1:{}", sandbox.Info().SitePort);
  const std::string second = sandbox.Info().PanelUrls[1];
  auto tenant = Must(tenant::Parse(sandbox.TenantJson()));
  // The pages stand before the bar, in order of preference, and the token after it.
  tenant.SupportValue = first + "," + second + "|t";
  const TempDir folder;
  store::Store store(folder.Path());
  ManualClock clock;
  // The network stack keeps the system clock, so moving the manual one ages the choice without
  // disturbing requests.
  netx::Stack stack({.RootPEMs = {Must(ReadFile(sandbox.Info().CaFile))}}, Clock::System());
  panel::Domains domains(tenant, store, clock);
  panel::Remote remote(tenant, stack, domains, store);
  // Declared last, chat is destroyed first, before the objects it was given.
  app::SupportChat chat(tenant, remote, stack, clock);
  const auto probesOfFirst = [&] {
    return std::ranges::count(sandbox.Received("/widget"), "site", &SandboxRequest::Listener);
  };

  sandbox.Inject({.Path = "/widget", .Listener = "site", .Times = 1, .Status = 500});
  EXPECT_EQ(chat.Open({}).URL, widget(second));
  // At exactly 300 seconds the choice is still fresh; the one second added below makes it stale.
  clock.Advance(300s);
  EXPECT_EQ(chat.Chosen().URL, widget(second));

  clock.Advance(1s);
  // While the probe hangs, Chosen must return the old page at once. The second call during the
  // hold must not start another probe, which the final count of 2 confirms: one from Open, one
  // from the renewal.
  sandbox.Inject({.Path = "/widget", .Listener = "site", .Hold = true});
  EXPECT_EQ(chat.Chosen().URL, widget(second));
  ASSERT_TRUE(Eventually([&] { return probesOfFirst() == 2; }));
  EXPECT_EQ(chat.Chosen().URL, widget(second));
  sandbox.Lift();
  EXPECT_TRUE(Eventually([&] { return chat.Chosen().URL == widget(first); }));
  EXPECT_EQ(probesOfFirst(), 2);

  // The chat sees this change because it reads the tenant it was given, not a copy of the value.
  tenant.SupportValue.clear();
  EXPECT_EQ(json::Encode(chat.Open({})), R"({"url":""})");
}

}  // namespace
}  // namespace fenwa::testing
