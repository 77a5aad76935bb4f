/*
 * Turns an account's expiry, reset day and traffic counters into texts and a ratio for display.
 */
#pragma once

#include "desktop/client/account_records.h"
#include "desktop/i18n/format.h"
#include "desktop/i18n/text.h"

// What several pages say of the account's plan.
namespace fenwa::desktop {

inline Text expiryText(const Account& account) {
  return account.expired_at < 1 ? Text("长期有效"_t) : Text(Format::date(account.expired_at));
}

inline Text resetText(const Account& account) {
  if (account.reset_day < 0) return "不重置"_t;
  return account.reset_day == 0 ? Text("今天"_t) : "%d 天后"_t(account.reset_day);
}

// A total of 0 or less gives 0 and avoids the division. The result is not capped: 12 used of 10
// gives 1.2.
inline double usedRatio(const Account& account) {
  return account.total > 0 ? static_cast<double>(account.used) / static_cast<double>(account.total) : 0;
}

}  // namespace fenwa::desktop
