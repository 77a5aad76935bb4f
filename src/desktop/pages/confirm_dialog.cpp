#include "desktop/pages/confirm_dialog.h"

#include "desktop/design/design.h"

namespace fenwa::desktop {
namespace {

// The coroutine's frame keeps the action, and so what it has captured, until it has ended.
Task<> perform(std::function<Task<>()> action) { co_await action(); }

}  // namespace

ShopConfirmDialog::ShopConfirmDialog(AppModel& model, const to::Confirm& question) {
  const auto run = [this, &model, action = question.action] {
    if (working_) return;
    model.request(this, perform(action)).busy(working_).errorTo(error_).then([this] { closeDialog(this); });
  };
  column(this, {column(0, {ShopDialogTitle(question.title), ShopDialogBody(question.message, 18),
                           errorText(error_).named("error").below(12),
                           ShopDialogButtons(question.confirm, working_, run)})
                    .padding(24)});
}

}  // namespace fenwa::desktop
