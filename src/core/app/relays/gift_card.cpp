#include "core/app/relays/gift_card.h"

#include <charconv>

#include "base/json_member.h"

namespace fenwa::app {
namespace {

using json::Member;

// A JSON number is cut toward zero, a quoted one is rounded.
int64_t integer(const json::Value& value) {
  const auto number = panel::Num::From(value);
  return value.is_number() ? SaturatingRound(std::trunc(number.Value)) : number.Int();
}

std::string text(const json::Value& value) {
  if (value.is_string()) return value == "null" ? "" : std::string(value.get_string());
  if (!value.is_number()) return {};
  char digits[400];  // Room for any double written without an exponent.
  return {
      digits,
      std::to_chars(digits, std::end(digits), panel::Num::From(value).Value, std::chars_format::fixed).ptr};
}

GiftRewards rewardsOf(const json::Value& rewards) {
  return {
      .Balance = integer(Member(rewards, "balance")),
      .TrafficBytes = integer(Member(rewards, "transfer_enable")),
      .ExpireDays = integer(Member(rewards, "expire_days")),
      .DeviceLimit = integer(Member(rewards, "device_limit")),
      .ResetTraffic = integer(Member(rewards, "reset_package")) > 0,
      .PlanDays = integer(Member(rewards, "plan_validity_days")),
  };
}

}  // namespace

GiftPreview ReadGiftPreview(const panel::GiftCardAnswer& answer) {
  GiftPreview preview;
  if (!answer.supported) return preview;
  const auto& code = Member(answer.data, "code_info");
  const auto& card = Member(code, "template");

  preview.Supported = true;
  preview.Name = text(Member(card, "name"));
  if (preview.Name.empty()) preview.Name = "礼品卡";
  preview.Description = text(Member(card, "description"));
  preview.TypeName = text(Member(card, "type_name"));
  preview.Mystery = text(Member(card, "type")) == "3";
  if (const auto& expiry = Member(code, "expires_at"); expiry.is_number())
    preview.ExpiresAt = integer(expiry);
  preview.Rewards = rewardsOf(Member(answer.data, "reward_preview"));
  preview.Rewards.PlanName = text(Member(Member(code, "plan_info"), "name"));
  if (const auto& allowed = Member(answer.data, "can_redeem"); allowed.is_bool() || allowed.is_number()) {
    preview.CanRedeem = panel::Num::From(allowed).Value != 0;
  }
  preview.Reason = text(Member(answer.data, "reason"));
  return preview;
}

GiftResult ReadGiftResult(const json::Value& answer) {
  GiftResult result{text(Member(answer, "template_name")), rewardsOf(Member(answer, "rewards")),
                    text(Member(answer, "message"))};
  if (answer.is_string() && answer != "true") result.Message = answer.get_string();
  return result;
}

}  // namespace fenwa::app
