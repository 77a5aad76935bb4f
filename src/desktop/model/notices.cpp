/*
 * Keeps the marks as a list of keys in the settings, oldest first, and counts as unread the
 * memoised notices whose key is not in it.
 */
#include "desktop/model/notices.h"

namespace fenwa::desktop {
namespace {

constexpr qsizetype kMarksKept = 500;
const MemoKey<bool> kUnreadChecked{"unreadChecked"};

}  // namespace

bool NoticeReads::isRead(AppModel& model, const Notice& notice) {
  return model.settings().get(setting::kNoticeReads).contains(notice.readKey());
}

void NoticeReads::markRead(AppModel& model, const Notice& notice) {
  if (isRead(model, notice)) return;
  // Keeping the tail drops the oldest mark: with 500 stored, a 501st pushes out the first.
  const QStringList marks = model.settings().get(setting::kNoticeReads) << notice.readKey();
  model.settings().set(setting::kNoticeReads, marks.last(std::min(marks.size(), kMarksKept)));
}

qsizetype countUnread(AppModel& model) {
  const auto notices = model.memo().get(listing::kNotices).value_or(QList<Notice>());
  return std::ranges::count_if(notices,
                               [&](const Notice& notice) { return !NoticeReads::isRead(model, notice); });
}

void refreshUnreadOnce(AppModel& model) {
  if (model.memo().get(kUnreadChecked)) return;
  // Set before the load starts, so a call made while it runs, or after it has failed, does not
  // start another.
  model.memo().remember(kUnreadChecked, true);
  attempt(model.memo().load(listing::kNotices));
}

}  // namespace fenwa::desktop
