/*
 * Builds the dialog that moves commission to the balance and the one that asks for a payout. Their
 * fields are bound to properties, which submit reads when it sends a core request. That request
 * drives the busy flag and the error text; on success the commit step updates the model and the
 * last step closes the dialog.
 */
#include "desktop/pages/wallet/commission_dialogs.h"

#include "base/saturate.h"
#include "desktop/design/design.h"
#include "desktop/i18n/format.h"

namespace fenwa::desktop {
namespace {

// A positive number of yuan in any notation of C, rounded to cents; none when it does not fit.
std::optional<qint64> centsOf(const QString& typed) {
  // Group separators are refused, so "1,000" is no number here, while "12.5" gives 1250 and "1e2"
  // gives 10000. "0.004" is 0.4 cents, rounds to 0 and is refused with the negatives. The largest
  // qint64 counts as overflow, not as an amount.
  QLocale plain = QLocale::c();
  plain.setNumberOptions(QLocale::RejectGroupSeparator);
  bool readable = false;
  const qint64 cents = SaturatingRound(plain.toDouble(typed, &readable) * 100);
  if (!readable || cents <= 0 || cents == kInt64Max) return std::nullopt;
  return cents;
}

// Requested on the model, not on the dialog that calls it, because that dialog is about to close.
void reloadInvite(AppModel& model) {
  model.request(&model, model.memo().load(listing::kInvite, true)).quiet();
}

}  // namespace

// The field starts with the whole available amount. The yuan sign has to go, or centsOf could not
// read the text back.
TransferDialog::TransferDialog(AppModel& model, qint64 available)
    : model_(model), available_(available), amount_(Format::money(available).remove(u'¥')) {
  column(this,
         {column(0,
                 {
                     ShopDialogTitle("转入余额"_t),
                     ShopDialogBody("可用佣金 %s，转入后可用于购买套餐。"_t(Format::money(available)), 18),
                     ShopFieldLabel("转入金额（元）"_t),
                     PlainField({}, amount_).named("amount").accessibleName("转入金额（元）"_t).focused(),
                     errorText(error_).named("error").above(8),
                     ShopDialogButtons("确认转入"_t, busy_, [this] { submit(); }).above(18),
                 })
              .padding(24)});
}

void TransferDialog::submit() {
  if (busy_) return;
  const auto cents = centsOf(amount_);
  // The limit itself is allowed: with 5000 cents available, "50" passes and "50.01" does not.
  if (!cents || *cents > available_) {
    error_ = (cents ? "超过可用佣金"_t : "请输入正确的金额"_t).str();
    return;
  }
  model_.request(this, model_.core().transfer(*cents))
      .busy(busy_)
      .errorTo(error_)
      .commit([&model = model_] {
        // This step captures the model and not the dialog, so it needs nothing that goes away with
        // the window.
        model.show("佣金已转入余额"_t);
        model.loadAccount();
        reloadInvite(model);
      })
      .then([this] { closeDialog(this); });
}

// With an empty list, value(0) gives an empty method instead of failing.
WithdrawDialog::WithdrawDialog(AppModel& model, const QStringList& methods)
    : model_(model), method_(methods.value(0)) {
  Options options;
  for (const QString& method : methods) options.push_back({method, method});
  column(this, {column(0,
                       {
                           ShopDialogTitle("申请提现"_t),
                           ShopDialogBody("提交后由服务商人工处理，可在工单中查看进度。"_t, 18),
                           ShopFieldLabel("提现方式"_t),
                           LookSelect(options, method_).named("method").accessibleName("提现方式"_t),
                           ShopFieldLabel("收款账号"_t).above(14),
                           PlainField("收款账号"_t, account_).named("account").focused(),
                           errorText(error_).named("error").above(8),
                           ShopDialogButtons("提交申请"_t, busy_, [this] { submit(); }).above(18),
                       })
                    .padding(24)});
}

void WithdrawDialog::submit() {
  if (busy_) return;
  model_.request(this, model_.core().withdraw(method_, account_))
      .busy(busy_)
      .errorTo(error_)
      .commit([&model = model_] {
        model.show("提现申请已提交"_t);
        reloadInvite(model);
      })
      .then([this] { closeDialog(this); });
}

}  // namespace fenwa::desktop
