#include "desktop/pages/account/change_password_dialog.h"

#include "desktop/design/design.h"
#include "desktop/pages/credentials.h"

namespace fenwa::desktop {
namespace {

View secretField(const Text& caption, Text placeholder, QProperty<QString>& text) {
  const View field = LookTextField(std::move(placeholder), text, {.secure = true}).accessibleName(caption);
  return {column({label(caption, Font::regular(13), Theme::secondary), field}).widget(), field.control()};
}

}  // namespace

ChangePasswordDialog::ChangePasswordDialog(AppModel& model) : model_(model) {
  const View buttons =
      row(10, {
                  spacer(),
                  button("取消"_t, LookDialogSecondary, [this] { closeDialog(this); }).named("cancel"),
                  button("修改密码"_t, LookDialogPrimary, [this] { submit(); })
                      .named("confirm")
                      .defaultButton()
                      .enabled([this] { return !working_; }),
              });
  column(this,
         {column(0,
                 {
                     label("修改密码"_t, Font::semibold(17)).named("dialogTitle").below(10),
                     secretField("当前密码"_t, {}, old_).named("old").focused(),
                     secretField("新密码"_t, "新密码（至少 8 位）"_t, password_).named("password").above(14),
                     secretField("确认新密码"_t, {}, again_).named("again").above(14),
                     errorText(error_).named("error").above(12),
                     buttons.above(20),
                 })
              .padding(24)});
}

void ChangePasswordDialog::submit() {
  if (working_) return;
  if (old_.value().isEmpty()) {
    error_ = "请输入当前密码"_t.str();
  } else if (!isLongEnoughPassword(password_)) {
    error_ = "新密码至少 8 位"_t.str();
  } else if (!isSamePassword(password_, again_)) {
    error_ = "两次输入的新密码不一致"_t.str();
  } else {
    model_.request(this, model_.core().changePassword(old_, password_))
        .busy(working_)
        .errorTo(error_)
        .commit([&model = model_] { model.show("密码已修改"_t); })
        .then([this] { closeDialog(this); });
  }
}

}  // namespace fenwa::desktop
