#include <fmt/format.h>

#include "relay_fixture.h"
#include "support/network.h"

namespace fenwa::testing {
namespace {

using namespace protocol;

TEST_F(RelayTest, NoticesComeAsLinesAndAsTheyAre) {
  sandbox.Answer(
      "user/notice/fetch",
      R"({"data": [{"id": 1, "show": 0}, {"id": 2, "content": "a<BR/> &amp; b</p></p>"}, {"id": 3}]})");
  EXPECT_EQ(
      core.Must(kNotices).Body,
      R"([{"id":2,"title":"","lines":["a","& b"],"content":"a<BR/> &amp; b</p></p>","created_at":0,"updated_at":0},)"
      R"({"id":3,"title":"","lines":null,"content":"","created_at":0,"updated_at":0}])");
}

// The two panel types give "reply_status" opposite meanings.
TEST_P(EitherPanel, LearnsWhichTicketsAreAnswered) {
  Reply tickets = core.Must(kTickets);
  EXPECT_EQ(tickets.At("0/replied") + tickets.At("1/replied") + tickets.At("2/closed"), "truefalsetrue");
  EXPECT_EQ(sandbox.Received("user/ticket/fetch").size(), 2);

  sandbox.AnswerTicket(2, "可以");
  EXPECT_EQ(core.Must(kTickets).At("1/replied"), "true");
  EXPECT_EQ(sandbox.Received("user/ticket/fetch").size(), 3);

  core.Must(kTicketsReply, R"({"id": 2, "message": " 谢谢 "})");
  const Reply ticket = core.Must(kTicketsGet, R"({"id": 2})");
  EXPECT_EQ(ticket.Text("messages/2/message") + ticket.At("replied"), "谢谢false");
  core.Must(kTicketsClose, R"({"id": 2})");
  EXPECT_EQ(core.Must(kTicketsGet, R"({"id": 2})").At("closed"), "true");
}

TEST_F(RelayTest, OpensTheFirstChatPageThatAnswers) {
  const std::string dead = fmt::format("http://127.0.0.1:{}", FreePort());
  const std::string live = sandbox.Info().PanelUrls[1];
  sandbox.Set("config/support",
              fmt::format(R"({{"type": "chatwoot", "token": "t", "base_url": "{}", "backup_urls": ["{}"]}})",
                          dead, live));
  core.Must(kUpdate, "refresh=1");

  const std::string page = "/widget?website_token=t#/messages";
  const Reply open = core.Must(kSupportOpen);
  EXPECT_EQ(open.Text("url"), live + page);
  EXPECT_EQ(open.Text("key"), dead + page);
  EXPECT_EQ(open.Text("hosts/0"), "127.0.0.1");
  EXPECT_EQ(open.Text("pins/0"), sandbox.Info().Pin);
  EXPECT_EQ(core.Must(kInfo).Text("support_url"), live + page);
}

}  // namespace
}  // namespace fenwa::testing
