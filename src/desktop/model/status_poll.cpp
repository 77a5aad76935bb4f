/*
 * Runs a cycle each second that reads the status, feeds the traffic counters to the rate meter
 * while connected and fetches the nodes on every other tick; a failure of the authentication kind
 * ends the sign-in.
 */
#include "desktop/model/status_poll.h"

namespace fenwa::desktop {
namespace {

constexpr std::chrono::seconds kPeriod(1);

}  // namespace

Task<> StatusPoll::start() {
  co_await cycle(true);
  // The first cycle may have found that the user is signed out, and then the timer must not start.
  if (session_.isSignedIn()) timer_.repeat(kPeriod, [this] { cycle(false); });
}

void StatusPoll::stop() {
  timer_.stop();
  rates_.clear();
}

Task<> StatusPoll::cycle(bool full) {
  const bool isEven = ++tick_ % 2 == 0;
  try {
    co_await read(full || isEven);
  } catch (const CoreError& failure) {
    session_.endsOn(failure);
  }
}

Task<> StatusPoll::read(bool withNodes) {
  // A command that is under way sets the status itself.
  if (!state_.busy) {
    const CoreStatus status = co_await core_.status();
    state_.status = status;
  }
  if (!state_.status.value().logged_in) {
    session_.showAuth();
    co_return;
  }
  if (state_.connected()) {
    const Traffic counters = co_await core_.traffic();
    rates_.sample(counters, scheduler_.now());
  } else {
    rates_.clear();
  }
  if (withNodes) {
    const NodeList nodes = co_await core_.nodes();
    state_.nodes = nodes;
    state_.nodesLoaded = true;
  }
  if (state_.nodes.value().testing) latency_.watch();
}

}  // namespace fenwa::desktop
