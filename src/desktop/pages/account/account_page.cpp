/*
 * Lays out the account page, with the plan card and the quick links in one column and the services
 * in the other. The views get functions that read the account, the order list and the settings,
 * and a click pushes a subpage, opens a dialog or asks for confirmation first. Building the page
 * also asks the model to refresh the account and the orders, so the views must cope with data that
 * has not arrived yet.
 */
#include "desktop/pages/account/account_page.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/model/shop.h"
#include "desktop/pages/account/change_password_dialog.h"
#include "desktop/pages/account/plan_card.h"
#include "desktop/pages/wallet/gift_card_dialog.h"

namespace fenwa::desktop {
namespace {

View QuickLink(const QString& icon, Text title, Text sub, Action action,
               Value<Color> subColor = Theme::secondary) {
  // Four links and their dividers share one row, so a label may shrink to 80 percent of its size
  // to fit.
  constexpr TextOptions kFitted{.align = Qt::AlignHCenter, .minScale = 0.8};
  return LookHoverButton(
             column(0, {symbol(icon, Font::regular(17), Theme::secondary).centered(),
                        label(std::move(title), Font::semibold(13), Theme::text, kFitted).padding(0, 8, 0, 4),
                        label(std::move(sub), Font::regular(12), std::move(subColor), kFitted)})
                 .padding(4, 14),
             std::move(action))
      .grow();
}

View quickLinks(AppModel& model) {
  // The text and the colour of the orders link both ask this, so they cannot disagree about
  // whether an order is unpaid.
  const auto unpaid = [&model] { return pendingOrder(model).has_value(); };
  // Takes the field of Account as a pointer to a member, so that balance and commission share one
  // formatter. The inner function reads the account anew each time, and a default Account stands
  // in until one is loaded.
  const auto money = [&model](qint64 Account::* cents) -> Text {
    return [&model, cents] { return Format::money(model.account().value_or(Account()).*cents); };
  };
  const auto opening = [&model](SubPage page) { return [&model, page] { model.push(page); }; };
  const auto divider = [] { return verticalDivider().height(56); };
  return card(row(
      0, {
             QuickLink(
                 "doc.text", "我的订单"_t, [unpaid] { return unpaid() ? "有 1 笔待支付"_t : "订单与支付"_t; },
                 opening(to::Orders{}), [unpaid] { return unpaid() ? Theme::danger : Theme::secondary; })
                 .named("orders"),
             divider(),
             QuickLink("creditcard", "账户余额"_t, money(&Account::balance), opening(to::Balance{}))
                 .named("balance")
                 .tooltip("余额会在下单时自动抵扣"_t),
             divider(),
             QuickLink("person.2", "邀请奖励"_t, money(&Account::commission), opening(to::Invite{}))
                 .named("invite"),
             divider(),
             QuickLink("headphones", "我的工单"_t, "问题跟进"_t, opening(to::Tickets{})).named("tickets"),
         }));
}

Task<> resetSubscription(AppModel& model) {
  // A failed reset throws out of this await, so neither the message nor the reload follows. The
  // reload comes after the reset because the nodes held so far belong to the old link.
  co_await model.core().resetSubscription();
  model.show("订阅链接已重置，节点已更新"_t);
  co_await model.reloadNodes();
}

View servicesHeader(AppModel& model) {
  const auto email = [&model] {
    // The remembered address fills in while there is no account or its email is empty; with none
    // remembered either, the label is empty.
    const QString known = model.account() ? model.account()->email : QString();
    return known.isEmpty() ? model.settings().get(setting::kRememberEmail) : known;
  };
  return row(12,
             {
                 symbol("person", Font::regular(16), Theme::secondary)
                     .size(40, 40)
                     .background(Surface{kCapsule, Theme::accentSoft, Theme::border}),
                 column(2,
                        {label("账号与服务"_t, Font::medium(12), Theme::secondary),
                         label(email, Font::semibold(14), Theme::text, {.selectable = true}).named("email")})
                     .grow(),
             })
      .padding(18, 16, 18, 14);
}

View services(AppModel& model) {
  // Both confirmations are copied into their click handlers, because these locals are gone once
  // the view has been returned. The model is captured by reference and has to outlive the page.
  const to::Confirm reset{
      "重置订阅链接"_t,
      "重置后旧的订阅链接立即失效，其他设备上的客户端需要重新导入。本机会自动获取新节点。"_t, "确认重置"_t,
      [&model] { return resetSubscription(model); }};
  const to::Confirm signOut{"退出登录"_t, "将断开当前连接并清除本机的节点信息。"_t, "退出登录"_t,
                            [&model] { return model.logout(); }};
  return card(dividedColumn({
      servicesHeader(model),
      LookRow("lock", "修改密码"_t, "定期更新密码，保护账户安全"_t,
              [&model] { model.showDialog<ChangePasswordDialog>(420); })
          .named("password"),
      LookRow("arrow.triangle.2.circlepath", "重置订阅链接"_t, "旧链接将失效，其他客户端需重新导入"_t,
              [&model, reset] { model.confirm(reset); })
          .named("resetLink"),
      LookRow("wallet.pass", "礼品卡兑换"_t, "兑换套餐、流量、余额等权益"_t,
              [&model] { model.showDialog<GiftCardDialog>(460); })
          .named("giftCard"),
      LookRow(
          "rectangle.portrait.and.arrow.right", "退出登录"_t, "断开当前连接并返回登录页面"_t,
          [&model, signOut] { model.confirm(signOut); }, true)
          .named("signOut"),
  }));
}

}  // namespace

AccountPage::AccountPage(AppModel& model) {
  // At a width of 646, less the spacing of 16, the weights 1.1 and 1 divide 630 into 330 and 300;
  // below that width the columns are stacked.
  column(this, {PageScaffold(LookPageHeader("我的账户"_t),
                             WeightedColumns({.weights = {1.1, 1}, .spacing = 16, .stackBelow = 646},
                                             {column(16, {AccountPlanCard(model), quickLinks(model)}),
                                              services(model)}))});
  model.refreshAccountIfStale();
  // Not forced, unlike the load after an order change, since opening the page alters no order.
  refreshPendingOrder(model, false);
}

}  // namespace fenwa::desktop
