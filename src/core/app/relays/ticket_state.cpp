#include "core/app/relays/ticket_state.h"

#include <algorithm>

namespace fenwa::app {
namespace {

constexpr int kMostFetches = 3;

bool fromSupport(const panel::TicketMessage& message) { return message.is_me.Int() == 0; }

}  // namespace

bool TicketState::Detail(const panel::Ticket& ticket) {
  if (ticket.message.empty()) return fromStatus(ticket);
  const bool replied = fromSupport(ticket.message.back());
  const int64_t status = ticket.reply_status.Int();

  const std::lock_guard lock(mutex_);
  // Before support's first message the status is only the panel's default, and teaches nothing.
  if ((status == 0 || status == 1) && std::ranges::any_of(ticket.message, fromSupport)) {
    answeredStatus_ = replied ? status : 1 - status;
  }
  seen_[ticket.id.Int()] = {ticket.updated_at.Int(), replied};
  return replied;
}

std::vector<bool> TicketState::List(const std::vector<panel::Ticket>& tickets, const Fetch& fetch) {
  std::vector<std::optional<bool>> known;
  int fetches = 0;
  for (const auto& ticket : tickets) {
    auto& replied = known.emplace_back(seen(ticket));
    if (replied.has_value() || learned() || IsClosed(ticket) || fetches == kMostFetches) continue;
    ++fetches;
    if (const auto whole = fetch(ticket.id.Int()); whole && !whole->message.empty()) replied = Detail(*whole);
  }

  // The rest only now, so that earlier tickets profit from what later ones taught.
  std::vector<bool> flags;
  for (size_t i = 0; i < tickets.size(); ++i) flags.push_back(known[i].value_or(fromStatus(tickets[i])));
  return flags;
}

bool TicketState::learned() const {
  const std::lock_guard lock(mutex_);
  return answeredStatus_.has_value();
}

bool TicketState::fromStatus(const panel::Ticket& ticket) const {
  const std::lock_guard lock(mutex_);
  return ticket.reply_status.Int() == answeredStatus_.value_or(0);
}

std::optional<bool> TicketState::seen(const panel::Ticket& ticket) const {
  const std::lock_guard lock(mutex_);
  const auto found = seen_.find(ticket.id.Int());
  if (found == seen_.end() || found->second.UpdatedAt != ticket.updated_at.Int()) return std::nullopt;
  return found->second.Replied;
}

}  // namespace fenwa::app
