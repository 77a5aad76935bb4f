/*
 * A form for a new support ticket. Its fields are bound to properties of the dialog, which
 * submit() reads when the user confirms. The same properties report back: busy_ disables the
 * button during the request, and error_ fills the line below the message.
 */
#include "desktop/pages/support/new_ticket_dialog.h"

#include "desktop/design/design.h"
#include "desktop/pages/support/ticket_texts.h"

namespace fenwa::desktop {
namespace {

View caption(Text text) { return label(std::move(text), Font::regular(13), Theme::secondary).below(8); }

}  // namespace

NewTicketDialog::NewTicketDialog(AppModel& model) {
  const auto submit = [this, &model] {
    // Ignores a second call while a request is running, so one form does not create two tickets.
    if (busy_) return;
    // level_ holds the ID of the chosen segment as text, "0" to "2", hence the conversion to a
    // number.
    model.request(this, model.core().createTicket(subject_, level_.value().toInt(), message_))
        .busy(busy_)
        .errorTo(error_)
        .commit([&model] {
          // This step uses the model alone and nothing of the dialog. What needs the dialog,
          // closing it, is kept apart in then().
          model.show("工单已提交"_t);
          attempt(model.memo().load(listing::kTickets, true));
        })
        .then([this] { closeDialog(this); });
  };
  column(
      this,
      {column(
           0,
           {
               label("提交工单"_t, Font::semibold(17)).named("dialogTitle").below(10),
               caption("主题"_t),
               BoxField("一句话描述问题"_t, subject_).named("subject").accessibleName("主题"_t).focused(),
               caption("优先级"_t).above(14),
               Segmented({{"0", priorityText(0)}, {"1", priorityText(1)}, {"2", priorityText(2)}}, level_),
               caption("问题描述"_t).above(14),
               textEditor({}, message_, 120).named("message").accessibleName("问题描述"_t),
               errorText(error_).named("error").above(8),
               row(10, {spacer(),
                        button("取消"_t, LookDialogSecondary, [this] { closeDialog(this); }).named("cancel"),
                        button("提交"_t, LookDialogPrimary, submit).named("confirm").enabled([this] {
                          // Reads busy_ anew at each evaluation, so the button becomes usable
                          // again once the request has ended.
                          return !busy_;
                        })})
                   .above(18),
           })
           .padding(24)});
}

}  // namespace fenwa::desktop
