/*
 * Shows the provider's notices as cards, each opening its full text in a dialog. The page loads
 * the listing through the model's memo, and ListingView passes the notices to noticeList, which
 * builds the summary line and the cards. A click on a card records the notice as read through
 * NoticeReads before the dialog appears. Read state is asked of the model by functions, so the
 * cards hold no copy of it.
 */
#include "desktop/pages/support/notices_page.h"

#include "desktop/design/design.h"
#include "desktop/html/html_views.h"
#include "desktop/i18n/format.h"
#include "desktop/model/notices.h"
#include "desktop/pages/listing_view.h"

namespace fenwa::desktop {
namespace {

constexpr Font kSmall = Font::regular(12);

// Takes the update time when the creation time is zero or negative: created_at 0 with updated_at
// 1700000000 gives the date of the update. With both at 0 the text is empty and the label stays
// blank.
QString dateOf(const Notice& notice) {
  const qint64 time = notice.created_at > 0 ? notice.created_at : notice.updated_at;
  return time > 0 ? Format::date(time) : QString();
}

class NoticeDialog : public QWidget {
 public:
  NoticeDialog(AppModel& model, const Notice& notice) {
    // Content of nothing but white space counts as none, and the plain lines are shown instead,
    // one below the other. Both functions hold the model by reference, so it must outlive the
    // dialog.
    const View body = HTMLBlockView(
        notice.content.trimmed().isEmpty() ? notice.lines.join('\n') : notice.content,
        {.lineHeight = 1.75, .gap = 10, .selectable = true},
        {[&model] { return model.info().website; }, [&model](const QString& link) { model.open(link); }});
    column(this,
           {column(0,
                   {
                       HTMLInlineText(notice.title, Font::semibold(17), Theme::text, {.lines = 2})
                           .named("dialogTitle")
                           .below(10),
                       label(dateOf(notice), kSmall, Theme::secondary),
                       scrollingUpTo(360, body.after(8)).padding(0, 12, 0, 16),
                       row({spacer(), button("知道了"_t, DialogPrimaryStyle, [this] { closeDialog(this); })
                                          .named("confirm")
                                          .defaultButton()}),
                   })
                .padding(24)});
  }
};

View NoticeCard(AppModel& model, const Notice& notice) {
  // Copies the notice, because this runs after NoticeCard has returned, when the reference may no
  // longer be valid.
  const auto read = [&model, notice] { return NoticeReads::isRead(model, notice); };
  const auto ink = [read] { return read() ? Theme::secondary : Theme::danger; };
  const View state = row(4, {label([read] { return read() ? "已读"_t : "未读"_t; },
                                   [read] { return read() ? kSmall : Font::semibold(12); }, ink),
                             symbol("chevron.right", Font::semibold(10), ink)});
  const View content = column(0, {
                                     HTMLInlineText(notice.title, Font::semibold(16), Theme::text),
                                     HTMLInlineText(notice.lines.join(' '), Font::regular(13),
                                                    Theme::secondary, {.lines = 2, .lineSpacing = 3})
                                         .above(10),
                                     ShopDivider(16, 12),
                                     row({label(dateOf(notice), kSmall, Theme::secondary), spacer(), state}),
                                 });
  return card(LookHoverButton(content.padding(22, 20, 22, 14), [&model, notice] {
                NoticeReads::markRead(model, notice);
                model.showDialog<NoticeDialog>(520, notice);
              }).named("notice-" + QString::number(notice.id)));
}

View noticeList(AppModel& model, const QList<Notice>& notices) {
  if (notices.isEmpty()) return EmptyCard("bell", "暂无公告"_t, "服务商发布公告后会显示在这里。"_t);
  // The total is fixed when the list is built, while the unread count is taken at each call: 5
  // notices with 2 unread give the first text, with 0 unread the second.
  const auto summary = [&model, total = notices.size()] {
    const qsizetype unread = countUnread(model);
    return unread > 0 ? "%d 条公告 · %d 条未读"_t(total, unread) : "%d 条公告 · 全部已读"_t(total);
  };
  return column(0,
                {label(summary, kSmall, Theme::secondary).named("summary").padding(2, 0, 0, 12),
                 column(14, each(notices, [&](const Notice& notice) { return NoticeCard(model, notice); }))});
}

}  // namespace

NoticesPage::NoticesPage(AppModel& model) {
  // Serves both ListingView and the first load at the end of the constructor; a failure lands in
  // error_, which ListingView is given as well.
  const auto load = [this, &model] {
    model.request(this, model.memo().load(listing::kNotices)).errorTo(error_);
  };
  column(this,
         {PageScaffold(SubPageHeader("公告"_t, ShopSupportButton()),
                       ListingView(model, listing::kNotices, {"bell", "正在加载公告…"_t, "公告加载失败"_t},
                                   error_, load, [&model](const QList<Notice>& notices) {
                                     return noticeList(model, notices);
                                   }))});
  load();
}

}  // namespace fenwa::desktop
