#pragma once

#include <array>
#include <string_view>

// Every route of the control API. The core serves these and the desktop application calls them; neither
// spells a path anywhere else.
namespace fenwa::protocol {

struct Route {
  std::string_view Method;
  std::string_view Path;

  bool operator==(const Route&) const = default;
};

// The service itself.
inline constexpr Route kHello{"GET", "/v1/hello"};
inline constexpr Route kLogo{"GET", "/v1/logo"};
inline constexpr Route kQuit{"POST", "/v1/quit"};
inline constexpr Route kKeepConnected{"GET", "/v1/keep-connected"};
inline constexpr Route kSetKeepConnected{"POST", "/v1/keep-connected"};
inline constexpr Route kLogs{"GET", "/v1/logs"};
inline constexpr Route kLogsVerbose{"POST", "/v1/logs/verbose"};
inline constexpr Route kLogsClear{"POST", "/v1/logs/clear"};
inline constexpr Route kLogsExport{"GET", "/v1/logs/export"};

// The connection.
inline constexpr Route kStatus{"GET", "/v1/status"};
inline constexpr Route kTraffic{"GET", "/v1/traffic"};
inline constexpr Route kConnect{"POST", "/v1/connect"};
inline constexpr Route kDisconnect{"POST", "/v1/disconnect"};
inline constexpr Route kConflicts{"GET", "/v1/conflicts"};
inline constexpr Route kConnections{"GET", "/v1/connections"};
inline constexpr Route kConnectionsClose{"POST", "/v1/connections/close"};

// Nodes.
inline constexpr Route kNodes{"GET", "/v1/nodes"};
inline constexpr Route kNodesUpdate{"POST", "/v1/nodes/update"};
inline constexpr Route kPrefs{"POST", "/v1/prefs"};
inline constexpr Route kSelect{"POST", "/v1/select"};
inline constexpr Route kLatency{"POST", "/v1/latency"};

// Advanced settings and rules.
inline constexpr Route kAdvanced{"GET", "/v1/advanced"};
inline constexpr Route kSetAdvanced{"POST", "/v1/advanced"};
inline constexpr Route kLanCheck{"GET", "/v1/lan/check"};
inline constexpr Route kRules{"GET", "/v1/rules"};
inline constexpr Route kRulesOptions{"GET", "/v1/rules/options"};
inline constexpr Route kRulesAdd{"POST", "/v1/rules/add"};
inline constexpr Route kRulesDelete{"POST", "/v1/rules/delete"};
inline constexpr Route kRulesMove{"POST", "/v1/rules/move"};
inline constexpr Route kRulesImport{"POST", "/v1/rules/import"};
inline constexpr Route kRouter{"GET", "/v1/router"};
inline constexpr Route kSetRouter{"POST", "/v1/router"};

// Signing in and the account.
inline constexpr Route kInfo{"GET", "/v1/info"};
inline constexpr Route kGuestConfig{"GET", "/v1/guest-config"};
inline constexpr Route kLogin{"POST", "/v1/login"};
inline constexpr Route kLogout{"POST", "/v1/logout"};
inline constexpr Route kRegister{"POST", "/v1/register"};
inline constexpr Route kEmailCode{"POST", "/v1/email-code"};
inline constexpr Route kPasswordReset{"POST", "/v1/password/reset"};
inline constexpr Route kPasswordChange{"POST", "/v1/password/change"};
inline constexpr Route kAccount{"GET", "/v1/account"};
inline constexpr Route kSubscriptionReset{"POST", "/v1/subscription/reset"};

// The store.
inline constexpr Route kShopPlans{"GET", "/v1/shop/plans"};
inline constexpr Route kShopPaymentMethods{"GET", "/v1/shop/payment-methods"};
inline constexpr Route kShopCoupon{"POST", "/v1/shop/coupon"};
inline constexpr Route kShopOrder{"POST", "/v1/shop/order"};
inline constexpr Route kOrders{"GET", "/v1/orders"};
inline constexpr Route kOrdersDetail{"GET", "/v1/orders/detail"};
inline constexpr Route kOrdersStatus{"GET", "/v1/orders/status"};
inline constexpr Route kOrdersCheckout{"POST", "/v1/orders/checkout"};
inline constexpr Route kOrdersCancel{"POST", "/v1/orders/cancel"};

// The wallet.
inline constexpr Route kShopDeposit{"POST", "/v1/shop/deposit"};
inline constexpr Route kGiftCheck{"POST", "/v1/gift/check"};
inline constexpr Route kGiftRedeem{"POST", "/v1/gift/redeem"};
inline constexpr Route kInvite{"GET", "/v1/invite"};
inline constexpr Route kInviteCode{"POST", "/v1/invite/code"};
inline constexpr Route kInviteTransfer{"POST", "/v1/invite/transfer"};
inline constexpr Route kInviteWithdraw{"POST", "/v1/invite/withdraw"};
inline constexpr Route kTrafficLog{"GET", "/v1/traffic-log"};

// Support.
inline constexpr Route kNotices{"GET", "/v1/notices"};
inline constexpr Route kTickets{"GET", "/v1/tickets"};
inline constexpr Route kTicketsGet{"POST", "/v1/tickets/get"};
inline constexpr Route kTicketsCreate{"POST", "/v1/tickets/create"};
inline constexpr Route kTicketsReply{"POST", "/v1/tickets/reply"};
inline constexpr Route kTicketsClose{"POST", "/v1/tickets/close"};
inline constexpr Route kSupportOpen{"GET", "/v1/support/open"};

// Client updates.
inline constexpr Route kUpdate{"GET", "/v1/update"};
inline constexpr Route kUpdateDownload{"POST", "/v1/update/download"};
inline constexpr Route kUpdateInstall{"POST", "/v1/update/install"};

// clang-format off
inline constexpr std::array kRoutes{
    kHello, kLogo, kQuit, kKeepConnected, kSetKeepConnected, kLogs, kLogsVerbose, kLogsClear, kLogsExport,
    kStatus, kTraffic, kConnect, kDisconnect, kConflicts, kConnections, kConnectionsClose, kNodes,
    kNodesUpdate, kPrefs, kSelect, kLatency, kAdvanced, kSetAdvanced, kLanCheck, kRules, kRulesOptions,
    kRulesAdd, kRulesDelete, kRulesMove, kRulesImport, kRouter, kSetRouter, kInfo, kGuestConfig, kLogin,
    kLogout, kRegister, kEmailCode, kPasswordReset, kPasswordChange, kAccount, kSubscriptionReset, kShopPlans,
    kShopPaymentMethods, kShopCoupon, kShopOrder, kOrders, kOrdersDetail, kOrdersStatus, kOrdersCheckout,
    kOrdersCancel, kShopDeposit, kGiftCheck, kGiftRedeem, kInvite, kInviteCode, kInviteTransfer,
    kInviteWithdraw, kTrafficLog, kNotices, kTickets, kTicketsGet, kTicketsCreate, kTicketsReply,
    kTicketsClose, kSupportOpen, kUpdate, kUpdateDownload, kUpdateInstall};
// clang-format on

}  // namespace fenwa::protocol
