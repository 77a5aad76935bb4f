/*
 * Checks that opened notices become read, that the unread count follows, and that the stored marks
 * stay limited in number.
 */
#include "desktop/model/notices.h"

#include "support/desktop/window_fixture.h"

namespace fenwa::desktop {
namespace {

using Notices = testing::WindowTest;

TEST_F(Notices, OpeningOneMarksItReadUntilItIsEdited) {
  core.Answer(
      protocol::kNotices,
      R"([{"id": 1, "title": "维护", "content": " ", "lines": ["今晚"]}, {"id": 2, "title": "上线"}])");
  Start();
  EXPECT_EQ(countUnread(model), 2);
  Click("notices");
  Click("notice-1");
  EXPECT_TRUE(Shows("今晚"));
  Press(Qt::Key_Return);
  EXPECT_EQ(TextOf("summary"), "2 条公告 · 1 条未读");
  Click("notice-2");
  Click("confirm");
  EXPECT_EQ(TextOf("summary"), "2 条公告 · 全部已读");
  EXPECT_EQ(core.Count(protocol::kNotices), 1);
  // A mark belongs to one version of a notice: the same id with another updated_at is unread
  // again.
  EXPECT_FALSE(NoticeReads::isRead(model, {.id = 1, .updated_at = 5}));
}

TEST_F(Notices, TheOldestReadMarksMakeWay) {
  // Marks 501 notices, ids 0 to 500. 500 marks are kept, so the first one, 0, is dropped.
  for (int id = 0; id <= 500; ++id) NoticeReads::markRead(model, {.id = id});
  EXPECT_FALSE(NoticeReads::isRead(model, {.id = 0}));
  EXPECT_TRUE(NoticeReads::isRead(model, {.id = 1}));
}

}  // namespace
}  // namespace fenwa::desktop
