/*
 * Drives the ticket list and one ticket's conversation through the real window, with the core
 * replaced by scripted answers. A test sets what a route answers, acts on the page, then reads the
 * text on screen or the last body sent. Holding a route keeps its answer back, so that the dialog
 * or the session can change before it arrives.
 */
#include "support/desktop/window_fixture.h"

namespace fenwa::desktop {
namespace {

using namespace protocol;
using testing::JsonObject;

class Tickets : public testing::WindowTest {
 protected:
  Tickets() { core.Answer(kTickets, R"([{"id": 7, "subject": "慢"}, {"id": 6, "closed": true}])"); }
};

TEST_F(Tickets, ANewOneWaitsUntilTheOpenOneIsClosed) {
  StartAt(to::Tickets());
  EXPECT_EQ(TextOf("summary"), "1 个问题处理中");
  Click("create");
  EXPECT_EQ(Toast(), "存在未关闭的工单，请在原工单中跟进或先关闭它");

  // Replaced before the click, because the list is read again once the ticket is closed.
  core.Answer(kTickets, R"([{"id": 7, "closed": true}])");
  Click("close-7");
  EXPECT_EQ(TextOf("summary"), "1 个工单 · 全部已关闭");
  Click("create");
  core.Refuse(kTicketsCreate, "请填写主题和问题描述");
  Click("confirm");
  EXPECT_EQ(TextOf("error"), "请填写主题和问题描述");

  core.Answer(kTicketsCreate, "{}");
  core.Hold(kTicketsCreate);
  Type("subject", "s");
  Click("segment-2");
  Click("confirm");
  // Another dialog takes the form's place while the request is out. The late success must still
  // show its toast, but must leave this dialog open.
  model.dialogs().show(to::About());
  core.Release(kTicketsCreate);
  // The empty message is sent as it is: the form leaves that check to the core.
  EXPECT_EQ(core.LastBody(kTicketsCreate), JsonObject(R"({"subject": "s", "level": 2, "message": ""})"));
  EXPECT_EQ(Toast(), "工单已提交");
  EXPECT_TRUE(Has("version"));
}

TEST_F(Tickets, TheConversationShowsAFailedLoadAndFollowsTheTicketUntilItCloses) {
  core.Refuse(kTicketsGet, "维护中");
  StartAt(to::Tickets());
  Click("ticket-7");
  EXPECT_EQ(TextOf("messages"), "维护中");

  core.Answer(kTicketsGet, R"({"id": 7, "messages": [{"message": "问", "is_me": true}]})");
  clock.Advance(std::chrono::seconds(30));
  // A reply is possible once the ticket carries "replied", which the next poll brings.
  EXPECT_FALSE(IsEnabled("reply"));

  core.Answer(kTicketsGet, R"({"id": 7, "replied": true, "messages": [{"message": "答"}]})");
  clock.Advance(std::chrono::seconds(30));
  Type("reply", " ");
  // A blank alone cannot be sent, yet the leading blank of a real message is kept.
  EXPECT_FALSE(IsEnabled("send"));
  Type("reply", " 好");
  Press(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(core.LastBody(kTicketsReply), JsonObject(R"({"id": 7, "message": " 好"})"));

  core.Answer(kTicketsGet, R"({"id": 7, "closed": true})");
  Click("closeTicket");
  EXPECT_FALSE(Has("reply"));
  // Drops the earlier polls, so that zero means polling has ended.
  core.ForgetCalls();
  clock.Advance(std::chrono::seconds(30));
  EXPECT_EQ(core.Count(kTicketsGet), 0);
}

TEST_F(Tickets, AnswersAfterSignOutReachNoMemo) {
  core.Answer(kNotices, R"([{"id": 1}])");
  core.Hold(kNotices);
  core.Hold(kTickets);
  StartAt(to::Tickets());
  model.showAuth();
  core.Release(kNotices);
  core.Release(kTickets);
  EXPECT_FALSE(model.memo().get(listing::kNotices));
  EXPECT_FALSE(model.memo().get(listing::kTickets));
}

}  // namespace
}  // namespace fenwa::desktop
