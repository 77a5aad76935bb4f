/*
 * Turns a description of what to show into a new widget. Plain pages are chosen by a switch over
 * Page, while sub-pages and dialogs are variants whose alternative picks an overload of PageTable.
 * Both variants go through the same set of overloads. No parent is passed to the widgets built
 * here, so the caller has to place the result in a view or layout that takes ownership.
 */
#include "desktop/shell/page_table.h"

#include <QWidget>

#include "desktop/pages/account/about_dialog.h"
#include "desktop/pages/account/account_page.h"
#include "desktop/pages/account/update_dialog.h"
#include "desktop/pages/activity/activity_page.h"
#include "desktop/pages/auth/auth_view.h"
#include "desktop/pages/confirm_dialog.h"
#include "desktop/pages/home/home_view.h"
#include "desktop/pages/settings/chain_page.h"
#include "desktop/pages/settings/logs_page.h"
#include "desktop/pages/settings/rules_page.h"
#include "desktop/pages/settings/settings_page.h"
#include "desktop/pages/store/cashier_page.h"
#include "desktop/pages/store/checkout_page.h"
#include "desktop/pages/store/order_detail.h"
#include "desktop/pages/store/orders_page.h"
#include "desktop/pages/store/store_page.h"
#include "desktop/pages/support/notices_page.h"
#include "desktop/pages/support/tickets_page.h"
#include "desktop/pages/wallet/balance_page.h"
#include "desktop/pages/wallet/invite_page.h"
#include "desktop/pages/wallet/traffic_page.h"

namespace fenwa::desktop {
namespace {

// Serves as the visitor for std::visit, with named methods for the screens that carry no type of
// their own. A table lasts for one call; the widgets receive the model and not the table, so the
// model has to outlive them. Every overload returns QWidget*, even where a more exact type is at
// hand, because std::visit needs one common result type.
struct PageTable {
  AppModel& model;

  // Signing in.
  QWidget* auth() const { return new AuthView(model); }

  // The connection.
  QWidget* home() const { return new HomeView(model); }
  QWidget* activity() const { return new ActivityPage(model); }

  // The account.
  QWidget* account() const { return new AccountPage(model); }
  QWidget* operator()(const to::About&) const { return new AboutDialog(model); }
  QWidget* operator()(const to::Update& update) const { return new UpdateDialog(model, update.info); }

  // Settings.
  QWidget* settings() const { return new SettingsPage(model); }
  QWidget* operator()(const to::Rules&) const { return new RulesPage(model); }
  QWidget* operator()(const to::Chains&) const { return new ChainPage(model); }
  QWidget* operator()(const to::Logs&) const { return new LogsPage(model); }

  // The store.
  QWidget* store() const { return new StorePage(model); }
  QWidget* operator()(const to::Checkout& page) const { return new CheckoutPage(model, page.plan); }
  // The cashier gets the whole description, where the checkout gets just its plan.
  QWidget* operator()(const to::Cashier& page) const { return new CashierPage(model, page); }
  QWidget* operator()(const to::Orders&) const { return new OrdersPage(model); }
  QWidget* operator()(const to::OrderDetail& page) const { return new OrderDetailPage(model, page.tradeNo); }

  // The wallet.
  QWidget* operator()(const to::Balance&) const { return new BalancePage(model); }
  QWidget* operator()(const to::Invite&) const { return new InvitePage(model); }
  QWidget* operator()(const to::Traffic&) const { return new TrafficPage(model); }

  // Support.
  QWidget* operator()(const to::Tickets&) const { return new TicketsPage(model); }
  QWidget* operator()(const to::Notices&) const { return new NoticesPage(model); }

  // Dialogs of any page.
  QWidget* operator()(const to::Confirm& question) const { return new ShopConfirmDialog(model, question); }
  // The dialog brings its own factory, so a caller can show a widget that this table does not know
  // by type.
  QWidget* operator()(const to::Custom& dialog) const { return dialog.make(); }
};

}  // namespace

QWidget* makeAuthView(AppModel& model) { return PageTable{model}.auth(); }

QWidget* makePage(AppModel& model, Page page) {
  const PageTable table{model};
  switch (page) {
    case Page::connect:
      return table.home();
    case Page::store:
      return table.store();
    case Page::account:
      return table.account();
    case Page::activity:
      return table.activity();
    case Page::settings:
      return table.settings();
  }
  // The switch has no default, which lets the compiler warn when a new Page has no case. Reaching
  // this line is undefined behaviour, so a number cast to Page must match one of the cases.
  Q_UNREACHABLE();
}

// The type held in the variant decides: an OrderDetail picks the overload that builds
// OrderDetailPage with its tradeNo. A new alternative without a matching overload does not
// compile.
QWidget* makeSubPage(AppModel& model, const SubPage& page) { return std::visit(PageTable{model}, page); }

QWidget* makeDialog(AppModel& model, const DialogContent& content) {
  return std::visit(PageTable{model}, content);
}

}  // namespace fenwa::desktop
