/*
 * Shows the invitation listing as a commission card, an invitation card and a list of rewards. The
 * constructor hands ListingView a function that builds these from the loaded InviteInfo and
 * another that forces a new load, then starts an ordinary load itself. The buttons open the
 * commission dialogs, copy the code or link, or create a code. Creating a code changes nothing on
 * the page directly: it has the listing loaded again.
 */
#include "desktop/pages/wallet/invite_page.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/pages/listing_view.h"
#include "desktop/pages/wallet/commission_dialogs.h"

namespace fenwa::desktop {
namespace {

constexpr Font kSmall = Font::regular(12);

// The order matters: the result of the creation is not used here, so the new code reaches the page
// through the listing that is loaded after it.
Task<> createCode(AppModel& model) {
  co_await model.core().createInviteCode();
  co_await attempt(model.memo().load(listing::kInvite, true));
}

// Text and toast are copied into the action, which therefore does not depend on the InviteInfo
// they came from.
Action copying(AppModel& model, const QString& text, const Text& toast) {
  return [&model, text, toast] {
    copyToClipboard(text);
    model.show(toast);
  };
}

View stat(const QString& value, Text caption) {
  return column(2,
                {label(value, Font::semibold(16)), paragraph(std::move(caption), kSmall, Theme::secondary)})
      .grow();
}

// The two handlers hold info by reference and read it when clicked, so it has to live as long as
// the card does.
View commissionCard(AppModel& model, const InviteInfo& info) {
  const View transfer = button("转入余额"_t, PrimaryButtonStyle.full().padding(8),
                               [&model, info] { model.showDialog<TransferDialog>(420, info.available); });
  const View withdraw = button("申请提现"_t, ShopSecondaryStyle.padding(8), [&model, info] {
    model.showDialog<WithdrawDialog>(420, info.withdraw_methods);
  });
  // Both buttons are disabled while nothing is available. Withdrawal is also hidden unless the
  // provider has it open; the transfer stays visible either way.
  return shopCard(column(
      0, {
             label("可用佣金"_t, kSmall, Theme::secondary),
             label(Format::money(info.available), Font::semibold(32)).named("available"),
             row({.spacing = 4, .align = Align::start}, {stat(QString::number(info.registered), "已邀请"_t),
                                                         stat(QString::number(info.rate) + '%', "佣金比例"_t),
                                                         stat(Format::money(info.pending), "待确认"_t)})
                 .padding(0, 16, 0, 18),
             row(10, {transfer.named("transfer").grow(),
                      withdraw.named("withdraw").grow().visible(info.withdraw_open)})
                 .enabled(info.available > 0),
             paragraph("好友通过邀请链接注册并付款后，按佣金比例获得奖励；确认后可转入余额或申请提现。"_t,
                       kSmall, Theme::secondary)
                 .above(12),
         }));
}

// Expects a code that is not empty; inviteCard sees to that. The link may be missing, and then its
// button and text are hidden while the code can still be copied.
View codeAndLink(AppModel& model, const InviteInfo& info) {
  // The caption stands above the code, so that a longer caption never cuts the code short.
  const View code = row({column(2, {label("邀请码"_t, kSmall, Theme::secondary),
                                    label(info.code, Font::semibold(15), Theme::text, {.selectable = true})})
                             .grow(),
                         button("复制"_t, TextButtonStyle, copying(model, info.code, "邀请码已复制"_t))});
  const View link = column(
      {button("复制邀请链接"_t, PrimaryButtonStyle.full(), copying(model, info.link, "邀请链接已复制"_t)),
       label(info.link, Font::regular(11), Theme::secondary, {.lines = 2, .selectable = true})});
  return column(12, {code.padding(14, 8, 8, 8).background(Surface{9, Theme::clear, Theme::border}),
                     link.visible(!info.link.isEmpty())});
}

// The small line gives the amount of the friend's order, the green figure what the user earned
// from it.
View rewardRow(const CommissionLog& reward) {
  const Text detail =
      Format::dateTime(reward.created_at) + " · " + "订单 %s"_t(Format::money(reward.order_amount));
  return row(
      {column(2, {label("邀请奖励"_t, Font::medium(14)), label(detail, kSmall, Theme::secondary)}).grow(),
       label("+ " + Format::money(reward.get_amount), Font::semibold(14), Theme::good)});
}

View rewards(const QList<CommissionLog>& logs) {
  if (logs.isEmpty()) return EmptyCard("creditcard", "暂无奖励"_t, "好友付款后，奖励会显示在这里。"_t);
  return shopCard(column(12, each(logs, rewardRow)), 22, 18);
}

}  // namespace

InvitePage::InvitePage(AppModel& model) : model_(model) {
  // The first load passes false and can be met from the memo; the action given to ListingView
  // passes true to fetch anew. Both report to the same error_.
  const auto load = [this](bool force) {
    model_.request(this, model_.memo().load(listing::kInvite, force)).errorTo(error_);
  };
  const auto content = [this](const InviteInfo& info) {
    return column(0, {WeightedColumns({.weights = {1, 1}, .spacing = 16},
                                      {commissionCard(model_, info), inviteCard(info)}),
                      label("奖励明细"_t, Font::semibold(15)).padding(2, 22, 0, 10), rewards(info.logs)});
  };
  column(this,
         {ShopSubPage(
             "邀请奖励"_t, "邀请好友，查看奖励明细"_t, {},
             ListingView(model, listing::kInvite, {"person.2"}, error_, [load] { load(true); }, content))});
  load(false);
}

// create is a function so that its button is built only when there is no code yet.
View InvitePage::inviteCard(const InviteInfo& info) {
  const auto create = [this] {
    return button([this] { return creating_ ? "正在生成…"_t : "生成邀请码"_t; }, PrimaryButtonStyle.full(),
                  [this] {
                    // The request does not write to error_, which belongs to loading the listing.
                    // creating_ guards against a second code, disables the button and changes its
                    // title until the request ends.
                    if (!creating_) model_.request(this, createCode(model_)).busy(creating_);
                  })
        .named("create")
        .enabled([this] { return !creating_; });
  };
  return shopCard(column(
      0, {
             label("邀请好友"_t, Font::semibold(15)),
             paragraph("好友通过你的链接注册，付款后你即可获得奖励。"_t, kSmall, Theme::secondary).above(2),
             (info.code.isEmpty() ? create() : codeAndLink(model_, info)).above(16),
         }));
}

}  // namespace fenwa::desktop
