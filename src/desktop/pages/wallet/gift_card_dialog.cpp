/*
 * Redeems a gift card in two steps within one dialog: a check fetches a preview, and a button
 * inside that preview redeems the card. outcome_ holds the current step, which is nothing, a
 * checked code with its preview, or the result, and the box under the field is rebuilt from it.
 * Checking and redeeming have separate busy flags but share the error text.
 */
#include "desktop/pages/wallet/gift_card_dialog.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/model/shop.h"

namespace fenwa::desktop {
namespace {

// Takes no room when there is nothing to say.
View note(const Text& text, Color color = Theme::secondary) {
  return text.isEmpty() ? View() : paragraph(text, Font::regular(12), color);
}

View rewardRows(const GiftRewards& rewards) {
  return column(2, each(rewards.lines(), [](const RewardLine& line) {
                  return KeyValueRow(line.label, line.value, Theme::good);
                }));
}

Views resultRows(const GiftResult& result) {
  return {symbol("checkmark", Font::semibold(22), Theme::good),
          label("兑换成功"_t, Font::semibold(16)).padding(0, 10), rewardRows(result.rewards),
          note(result.message), note("套餐与节点正在同步。"_t)};
}

}  // namespace

GiftCardDialog::GiftCardDialog(AppModel& model) : model_(model) {
  const View checkButton = button("查看兑换权益"_t, DialogPrimaryStyle, [this] { check(); })
                               .named("check")
                               .defaultButton()
                               .enabled([this] { return !busy_; });
  column(
      this,
      {column(0,
              {
                  ShopDialogHeader("礼品卡兑换"_t),
                  note("礼品卡可增加余额、延长订阅时长、增加流量或兑换指定套餐，实际权益以卡片规则为准。"_t)
                      .below(16),
                  PlainField("请输入礼品卡兑换码"_t, code_).named("code").focused(),
                  errorText(error_).named("error").above(8),
                  row({spacer(), checkButton}).above(14),
                  rebuild([this] { return outcome_.value(); },
                          [this](const Outcome& outcome) { return outcomeBox(outcome); }),
              })
           .padding(24)});
}

// Once the empty state is ruled out and there is no Checked, the variant must hold a GiftResult,
// so std::get cannot throw.
View GiftCardDialog::outcomeBox(const Outcome& outcome) {
  if (std::holds_alternative<std::monostate>(outcome)) return {};
  const auto* checked = std::get_if<Checked>(&outcome);
  return column(2, checked ? previewRows(*checked) : resultRows(std::get<GiftResult>(outcome)))
      .named("outcome")
      .padding(16, 14)
      .background(Surface{10, Theme::bg})
      .above(16);
}

Views GiftCardDialog::previewRows(const Checked& checked) {
  const GiftPreview& card = checked.preview;
  // Without preview support the other fields of the preview are left alone. The code itself is
  // shown instead, so that the user can compare it before a step that cannot be undone.
  if (!card.supported) {
    return {label("兑换码 %s"_t(checked.code), Font::semibold(15)),
            note("服务商不支持兑换前预览，确认后权益会立即发放到账户，且无法撤销。"_t),
            redeemButton(checked.code, false).above(14)};
  }
  // An expiry of 0 or less leaves its row out. A card that cannot be redeemed gets the provider's
  // reason in place of the button, or a general sentence when the reason is empty.
  return {
      label(card.name, Font::semibold(16)),
      note(card.type_name),
      note(card.description),
      ShopDivider(10, 12),
      card.mystery ? note("神秘礼品卡：兑换后揭晓奖励。"_t) : rewardRows(card.rewards),
      card.expires_at > 0 ? KeyValueRow("兑换截止"_t, Format::date(card.expires_at)) : View(),
      card.can_redeem
          ? redeemButton(checked.code, true).above(8)
          : note(card.reason.isEmpty() ? Text("此兑换码当前不可兑换。"_t) : Text(card.reason), Theme::danger),
  };
}

// The handler keeps its own copy of the code and does not read code_. If the user checks one code
// and then edits the field, the button still redeems the code that was checked.
View GiftCardDialog::redeemButton(const QString& code, bool full) {
  return button("确认兑换"_t, DialogPrimaryStyle.full(full), [this, code] { redeem(code); })
      .named("redeem")
      .enabled([this] { return !redeeming_; });
}

void GiftCardDialog::check() {
  const QString code = Format::withoutEdgeSpaces(code_);
  if (code.isEmpty()) {
    error_ = "请输入兑换码"_t.str();
  } else if (!busy_) {
    // Clears the earlier preview before asking, and its redeem button with it. If the check fails,
    // the box stays empty and the error stands alone.
    outcome_ = Outcome();
    model_.request(this, model_.core().giftCheck(code))
        .busy(busy_)
        .errorTo(error_)
        .then([this, code](const GiftPreview& preview) { outcome_ = Outcome(Checked{code, preview}); });
  }
}

void GiftCardDialog::redeem(const QString& code) {
  // A failure leaves outcome_ as it was, so the preview and its button remain for another try.
  if (redeeming_) return;
  model_.request(this, model_.core().giftRedeem(code))
      .busy(redeeming_)
      .errorTo(error_)
      .commit([&model = model_] { afterPlanChange(model); })
      .then([this](const GiftResult& result) {
        // Replacing the preview also removes the redeem button, so the same card is not offered
        // again. The field is emptied for the next code.
        outcome_ = Outcome(result);
        code_ = QString();
      });
}

}  // namespace fenwa::desktop
