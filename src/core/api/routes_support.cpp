#include "core/api/cached.h"
#include "core/api/routes.h"

namespace fenwa::api {
namespace {

using app::CachedAnswer;

// Each request fills the members that it has.
struct Ticket {
  int64_t ID = 0;
  std::string Subject;
  int64_t Level = 0;
  std::string Message;

  void Describe(auto& field) {
    field("id", ID);
    field("subject", Subject);
    field("level", Level);
    field("message", Message);
  }
};

}  // namespace

void AddSupportRoutes(RouteTable& routes) {
  routes.Add(protocol::kNotices, Cacheable(CachedAnswer::Notices, [](const Call& call) {
               return call.App.helpdesk().Notices(call.Ctx);
             }));
  routes.Add(protocol::kTickets, Cacheable(CachedAnswer::Tickets, [](const Call& call) {
               return call.App.helpdesk().Tickets(call.Ctx);
             }));
  routes.Add<Ticket>(protocol::kTicketsGet, [](const Call& call, const Ticket& ticket) {
    return call.App.helpdesk().Ticket(call.Ctx, ticket.ID);
  });
  routes.Add<Ticket>(protocol::kTicketsCreate, [](const Call& call, const Ticket& ticket) {
    return call.App.helpdesk().CreateTicket(call.Ctx, ticket.Subject, ticket.Level, ticket.Message);
  });
  routes.Add<Ticket>(protocol::kTicketsReply, [](const Call& call, const Ticket& ticket) {
    return call.App.helpdesk().ReplyTicket(call.Ctx, ticket.ID, ticket.Message);
  });
  routes.Add<Ticket>(protocol::kTicketsClose, [](const Call& call, const Ticket& ticket) {
    return call.App.helpdesk().CloseTicket(call.Ctx, ticket.ID);
  });
  routes.Add(protocol::kSupportOpen, [](const Call& call) { return call.App.supportChat().Open(call.Ctx); });
}

}  // namespace fenwa::api
