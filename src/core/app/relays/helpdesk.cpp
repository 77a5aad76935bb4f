#include "core/app/relays/helpdesk.h"

#include "base/text.h"
#include "core/app/relays/answers.h"
#include "core/app/relays/html_lines.h"

namespace fenwa::app {
namespace {

NoticeView noticeView(const panel::Notice& notice) {
  return {notice.id.Int(),         notice.title,           HtmlLines(notice.content), notice.content,
          notice.created_at.Int(), notice.updated_at.Int()};
}

TicketView ticketView(const panel::Ticket& ticket, bool replied) {
  TicketView view;
  view.ID = ticket.id.Int();
  view.Subject = ticket.subject;
  view.Level = ticket.level.Int();
  view.Closed = IsClosed(ticket);
  view.Replied = replied;
  view.UpdatedAt = ticket.updated_at.Int();
  return view;
}

}  // namespace

Result<std::vector<NoticeView>> Helpdesk::Notices(const Context& ctx) {
  return RelayAndCache(session_, CachedAnswer::Notices, [&] {
    auto notices = api_.Notices(ctx);
    if (notices) std::erase_if(*notices, [](const auto& notice) { return SwitchedOff(notice.show); });
    return ConvertEach(notices, noticeView);
  });
}

Result<std::vector<TicketView>> Helpdesk::Tickets(const Context& ctx) {
  return RelayAndCache(session_, CachedAnswer::Tickets, [&] { return readTickets(ctx); });
}

Result<TicketView> Helpdesk::Ticket(const Context& ctx, int64_t id) {
  const auto ticket = session_.Relay([&] { return api_.Ticket(ctx, id); });
  if (!ticket) return Fail(ticket.error());
  auto view = ticketView(*ticket, state_.Detail(*ticket));
  for (const auto& each : ticket->message) {
    view.Messages.push_back({each.message, each.is_me.Int() != 0, each.created_at.Int()});
  }
  return view;
}

Result<> Helpdesk::CreateTicket(const Context& ctx, std::string_view subject, int64_t level,
                                std::string_view message) {
  if (Trim(subject).empty() || Trim(message).empty()) return Refuse("请填写主题和问题描述");
  return session_.Relay([&] { return api_.CreateTicket(ctx, Trim(subject), level, Trim(message)); });
}

Result<> Helpdesk::ReplyTicket(const Context& ctx, int64_t id, std::string_view message) {
  if (Trim(message).empty()) return Refuse("请输入回复内容");
  return session_.Relay([&] { return api_.ReplyTicket(ctx, id, Trim(message)); });
}

Result<> Helpdesk::CloseTicket(const Context& ctx, int64_t id) {
  return session_.Relay([&] { return api_.CloseTicket(ctx, id); });
}

Result<std::vector<TicketView>> Helpdesk::readTickets(const Context& ctx) {
  const auto tickets = api_.Tickets(ctx);
  if (!tickets) return Fail(tickets.error());
  const auto replied = state_.List(*tickets, [&](int64_t id) { return api_.Ticket(ctx, id); });

  std::vector<TicketView> views;
  for (const auto& ticket : *tickets) {
    views.push_back(ticketView(ticket, replied[views.size()]));
    if (!ticket.message.empty()) views.back().Preview = ticket.message.front().message;
  }
  return views;
}

}  // namespace fenwa::app
