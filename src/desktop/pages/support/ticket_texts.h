/*
 * Turns a ticket's level and state into display text, shared by the conversation and the list.
 */
#pragma once

#include "desktop/client/support_records.h"
#include "desktop/i18n/text.h"

namespace fenwa::desktop {

inline Text priorityText(qint64 level) {
  return level < 1 ? "低优先级"_t : level == 1 ? "中优先级"_t : "高优先级"_t;
}

// Closed outranks replied: a ticket that is both reads as closed.
inline Text statusText(const Ticket& ticket) {
  return ticket.closed ? "已关闭"_t : ticket.replied ? "已回复"_t : "待回复"_t;
}

}  // namespace fenwa::desktop
