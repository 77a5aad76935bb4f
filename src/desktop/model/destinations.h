#pragma once

#include <functional>
#include <variant>

#include "desktop/client/service_records.h"
#include "desktop/client/shop_records.h"
#include "desktop/client/task.h"
#include "desktop/i18n/text.h"

class QWidget;

// What can be shown, as plain values. The model records them and the shell's page table turns them into
// widgets, so neither the model nor a page needs to know the widget that it opens.
namespace fenwa::desktop {

// The pages of the sidebar.
enum class Page { connect, store, account, activity, settings };

namespace to {

struct Traffic {};
struct Orders {};
struct Balance {};
struct Invite {};
struct Tickets {};
struct Notices {};
struct Rules {};
struct Chains {};
struct Logs {};

struct Checkout {
  StorePlan plan;
};

struct Cashier {
  QString tradeNo;
  bool autoPay = false;
  qint64 method = -1;  // Negative until the user has chosen.
};

struct OrderDetail {
  QString tradeNo;
};

struct About {};

struct Update {
  UpdateInfo info;
};

// A question whose confirmation runs `action`. The dialog shows the action's failure and closes on its
// success.
struct Confirm {
  Text title;
  Text message;
  Text confirm;
  std::function<Task<>()> action;
};

// A dialog that only its own page knows.
struct Custom {
  std::function<QWidget*()> make;
};

}  // namespace to

using SubPage = std::variant<to::Traffic, to::Orders, to::Balance, to::Invite, to::Tickets, to::Notices,
                             to::Rules, to::Chains, to::Logs, to::Checkout, to::Cashier, to::OrderDetail>;

using DialogContent = std::variant<to::About, to::Update, to::Confirm, to::Custom>;

}  // namespace fenwa::desktop
