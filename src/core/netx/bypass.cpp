#include "core/netx/bypass.h"

#include "platform/bind_interface.h"
#include "platform/interfaces.h"
#include "platform/routes.h"

namespace fenwa::netx {
namespace {

constexpr Duration kFreshFor = 2s;
constexpr Duration kWatchPeriod = 15s;

}  // namespace

Bypass::Bypass(Clock& clock) : clock_(clock) {
  // Nothing else tells when another program's tunnel comes or goes.
  tasks_.Every(clock_, kWatchPeriod, [this](const Context&) { current(); });
}

std::optional<std::string> Bypass::Interface() { return current().Interface; }

std::string Bypass::Report() { return current().Report; }

SocketControl Bypass::Control() {
  return [this](int socket, const IP& peer) -> Result<> {
    const auto name = peer.IsLoopback() ? std::nullopt : Interface();
    return name ? platform::BindToInterface(socket, *name) : Result<>();
  };
}

void Bypass::Reset() {
  const std::lock_guard lock(mutex_);
  measured_.reset();
}

void Bypass::NetworkChanged() {
  Reset();
  tasks_.Go([this](const Context&) { current(); });
}

Bypass::State Bypass::current() {
  std::unique_lock lock(mutex_);
  if (measured_ && clock_.Steady() - *measured_ < kFreshFor) return state_;
  // Not under the lock: the hook takes locks of its own.
  lock.unlock();
  State state = measure();
  lock.lock();
  if (state.Interface != state_.Interface) tasks_.Go([this](const Context&) { Changed.CallAll(); });
  measured_ = clock_.Steady();
  state_ = state;
  return state;
}

Bypass::State Bypass::measure() const {
  // Stands for the internet at large: a documentation address, for which nobody has a route of its own.
  static const IP kFarAway = *IP::Parse("203.0.113.1");
  const std::string holder = platform::InterfaceTowards(kFarAway);
  if (!platform::IsTunnel(holder) || OurTunnel.Ask()) return {};
  if (const auto route = platform::DefaultRoute()) return {route->Interface, route->Interface};
  const auto routes = platform::Routes();
  return {.Report = routes ? "- r " + holder : "- n（" + routes.error().Message + "）"};
}

}  // namespace fenwa::netx
