#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/panel/records.h"

namespace fenwa::app {

// Tells whether support has answered a ticket. Panels disagree on which of reply_status 0 and 1 says so; this
// learns it from the tickets whose messages it sees. Safe to use from several threads.
class TicketState {
 public:
  using Fetch = std::function<Result<panel::Ticket>(int64_t id)>;

  // For a ticket that came with its messages.
  bool Detail(const panel::Ticket& ticket);
  // For each ticket of a list. Fetches at most three with their messages, and none once it has learned.
  std::vector<bool> List(const std::vector<panel::Ticket>& tickets, const Fetch& fetch);

 private:
  struct Seen {
    int64_t UpdatedAt = 0;
    bool Replied = false;
  };

  bool learned() const;
  bool fromStatus(const panel::Ticket& ticket) const;
  std::optional<bool> seen(const panel::Ticket& ticket) const;

  mutable std::mutex mutex_;
  std::optional<int64_t> answeredStatus_;
  std::map<int64_t, Seen> seen_;
};

inline bool IsClosed(const panel::Ticket& ticket) { return ticket.status.Int() == 1; }

}  // namespace fenwa::app
