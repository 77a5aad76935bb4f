/*
 * Shows the account balance with ways to spend and top it up and, once invite data is known, the
 * commission that can be moved into it. Amounts are read from the model by functions, not stored
 * in the page. Until there is an account, a pending card takes the place of both cards. The
 * constructor requests the account and the invite data separately, so neither waits for the other.
 */
#include "desktop/pages/wallet/balance_page.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/pages/listing_view.h"
#include "desktop/pages/wallet/deposit_dialog.h"

namespace fenwa::desktop {
namespace {

constexpr Font kSmall = Font::regular(12);

View balanceCard(AppModel& model) {
  // A function, so that the deposit dialog gets the balance at the time of the click and not the
  // one from when the card was built.
  const auto balance = [&model] { return model.account().value_or(Account()).balance; };
  const auto canDeposit = [&model] { return model.info().deposit; };
  // When deposits are off, the deposit button is hidden and the store button takes over the
  // primary style, so the card keeps one main action.
  const View buttons =
      row(10, {
                  button(
                      "选购套餐"_t,
                      [canDeposit] { return canDeposit() ? ShopSecondaryStyle : PrimaryButtonStyle.full(); },
                      [&model] { model.navigate(Page::store); })
                      .grow(),
                  button("充值余额"_t, PrimaryButtonStyle.full(),
                         [&model, balance] { model.showDialog<DepositDialog>(440, balance()); })
                      .named("deposit")
                      .grow()
                      .visible(canDeposit),
              });
  return shopCard(column(
      0, {
             label("可用余额"_t, kSmall, Theme::secondary),
             label([balance] { return Format::money(balance()); }, Font::semibold(34)).named("balance"),
             paragraph("提交套餐订单时自动抵扣，剩余金额再在线支付。"_t, kSmall, Theme::secondary),
             buttons.above(16),
         }));
}

View commissionCard(AppModel& model) {
  // Empty until the invite data has been loaded, and the card stays hidden that long. The default
  // InviteInfo gives the hidden label something to format.
  const auto invite = [&model] { return model.memo().get(listing::kInvite); };
  const View figures =
      column(2, {
                    label("可用佣金"_t, kSmall, Theme::secondary),
                    label([invite] { return Format::money(invite().value_or(InviteInfo()).available); },
                          Font::semibold(22))
                        .named("commission"),
                    label("转入余额后可抵扣订单"_t, kSmall, Theme::secondary),
                });
  // Leads to the invite page; no money is moved here.
  return shopCard(row({figures.grow(),
                       button("转入余额"_t, TextButtonStyle, [&model] { model.push(to::Invite{}); })}),
                  22, 16)
      .above(14)
      .visible([invite] { return invite().has_value(); });
}

}  // namespace

BalancePage::BalancePage(AppModel& model) {
  const View content = when([&model] { return model.account().has_value(); },
                            [&model] { return column(0, {balanceCard(model), commissionCard(model)}); },
                            [&model] {
                              // Shows the account error, if there is one, and can start
                              // loadAccount again.
                              return PendingCard(
                                  {"creditcard"}, [&model] { return model.accountError(); },
                                  [&model] { model.loadAccount(); });
                            });
  column(this, {ShopSubPage("账户余额"_t, "购买套餐时自动抵扣"_t, {}, content)});
  // Requested even when an account is already known, so that an older balance is brought up to
  // date.
  model.loadAccount();
  // Has no error handler here: without invite data the commission card just stays hidden.
  model.request(this, model.memo().load(listing::kInvite)).quiet();
}

}  // namespace fenwa::desktop
