/*
 * Takes an amount from a preset or from the field, has the core create a top-up order and opens
 * the cashier for it. Presets and field share amount_, so pay has one text to parse, whichever way
 * it was entered. working_ bars a second order while the first is being created.
 */
#include "desktop/pages/wallet/deposit_dialog.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/model/shop.h"

namespace fenwa::desktop {

DepositDialog::DepositDialog(AppModel& model, qint64 balance) : model_(model) {
  column(
      this,
      {column(
           0,
           {
               ShopDialogTitle("充值余额"_t),
               ShopDialogBody("当前余额 %s"_t(Format::money(balance)), 18),
               column(
                   {row({preset(10), preset(30), preset(50)}), row({preset(100), preset(200), preset(500)})})
                   .padding(0, 4, 0, 12),
               ShopFieldLabel("其他金额"_t),
               PlainField("输入充值金额"_t, amount_).named("amount").focused(),
               ShopDialogBody(
                   "充值金额进入账户余额，可抵扣套餐订单；服务商如有充值赠送，会在下一步显示到账金额。"_t, 18)
                   .above(12),
               errorText(error_).named("error").below(12),
               ShopDialogButtons([this] { return working_ ? "正在创建订单…"_t : "去支付"_t; }, working_,
                                 [this] { pay(); }),
           })
           .padding(24)});
}

View DepositDialog::preset(int yuan) {
  const qint64 cents = qint64{yuan} * 100;
  // Compared in cents, so typing 30 marks the same preset as pressing it: both are 3000. Text that
  // does not parse matches no preset.
  const auto style = [this, cents] {
    return Format::parseCents(amount_) == cents ? PrimaryButtonStyle.full() : ShopSecondaryStyle;
  };
  return button(Format::money(cents), style,
                [this, yuan] {
                  // Writes the text as if it had been typed, and drops an error that was about the
                  // previous amount.
                  amount_ = QString::number(yuan);
                  error_ = QString();
                })
      .grow();
}

void DepositDialog::pay() {
  if (working_) return;
  const auto cents = Format::parseCents(amount_);
  if (!cents) {
    error_ = "请输入大于 0 的金额，最多保留两位小数。"_t.str();
    return;
  }
  model_.request(this, model_.core().deposit(*cents))
      .busy(working_)
      .errorTo(error_)
      .commit([&model = model_] { afterOrderChange(model); })
      .then([this](const OrderResult& order) {
        // The dialog closes in either case; without a trade number there is no order to open at
        // the cashier.
        closeDialog(this);
        if (!order.trade_no.isEmpty()) model_.push(to::Cashier{order.trade_no});
      });
}

}  // namespace fenwa::desktop
