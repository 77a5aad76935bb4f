#pragma once

#include <string_view>
#include <vector>

#include "core/app/relays/support_records.h"
#include "core/app/relays/ticket_state.h"
#include "core/app/session.h"
#include "core/panel/api.h"

namespace fenwa::app {

// The provider's notices and the user's tickets.
class Helpdesk {
 public:
  Helpdesk(panel::API& api, Session& session) : api_(api), session_(session) {}

  Result<std::vector<NoticeView>> Notices(const Context& ctx);

  Result<std::vector<TicketView>> Tickets(const Context& ctx);
  Result<TicketView> Ticket(const Context& ctx, int64_t id);
  Result<> CreateTicket(const Context& ctx, std::string_view subject, int64_t level,
                        std::string_view message);
  Result<> ReplyTicket(const Context& ctx, int64_t id, std::string_view message);
  Result<> CloseTicket(const Context& ctx, int64_t id);

 private:
  Result<std::vector<TicketView>> readTickets(const Context& ctx);

  panel::API& api_;
  Session& session_;
  TicketState state_;
};

}  // namespace fenwa::app
