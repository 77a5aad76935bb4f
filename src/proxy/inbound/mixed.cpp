#include <map>
#include <optional>

#include <fmt/format.h>

#include "base/defer.h"
#include "proxy/async/race.h"
#include "proxy/async/task_group.h"
#include "proxy/bytes/socks5.h"
#include "proxy/engine/dispatcher.h"
#include "proxy/engine/runtime.h"
#include "proxy/inbound.h"
#include "proxy/inbound/http_server.h"
#include "proxy/inbound/socks_server.h"
#include "proxy/transport/descriptor_share.h"
#include "proxy/transport/listener.h"

namespace fenwa::proxy {
namespace {

// One port for HTTP and SOCKS5 clients, told apart by their first byte. A shared one takes no more than
// `Timeouts::NeighbourConnections` at once from one address of another computer, and no more than the share
// of descriptors of other computers from all of them. Every port holds the connections of this computer's
// other users, and those of this computer not yet known to be the user's, to the share of descriptors of
// other users.
class MixedInbound final : public Inbound {
 public:
  MixedInbound(const InboundOptions& options, Listener listener, Runtime& runtime)
      : tag_(options.Tag), shared_(options.Shared), listener_(std::move(listener)), runtime_(runtime) {
    tasks_.Spawn(accept());
  }

 private:
  // One address's connections, and whether the log has been told that it has reached the limit.
  struct Held {
    int Open = 0;
    bool Told = false;
  };

  Task<> accept() {
    for (;;) {
      Listener::Accepted accepted = co_await listener_.Accept();
      Metadata metadata{.Inbound = tag_, .Source = accepted.Peer, .Entry = accepted.Local};
      // One of this computer's is placed as on any other port, whatever address it comes from, so that
      // another user cannot take the network's share with connections from addresses of loopback.
      Placement placement = runtime_.Dispatch->Place(metadata);
      std::optional<DescriptorClaim> claim;
      const bool neighbour = shared_ && !placement.FromThisComputer();
      if (neighbour) {
        // Claimed before the client has said anything, since a silent one holds a descriptor too.
        claim = DescriptorClaim::Take(Clients::Neighbours, DescriptorClaim::kConnection);
        if (!claim || !admit(accepted.Peer.Ip)) continue;
        accepted.Client->ChargeTo(&BuffersOf(Clients::Neighbours));
      }
      placement.Charge(*accepted.Client);
      // One for which the other users' share has no room is served only once it is known to be the user's,
      // and asked about here, one at a time, so that the rest of a flood waits in the listener's queue,
      // where it holds none of the process's descriptors.
      if (placement.Uncounted() && co_await placement.Find() != OwnerCheck::Owner::User) continue;
      tasks_.Spawn(
          serve(std::move(accepted), std::move(metadata), neighbour, std::move(claim), std::move(placement)));
    }
  }

  bool admit(const IP& neighbour) {
    Held& held = held_[neighbour];
    if (held.Open < runtime_.Host.Limits.NeighbourConnections) {
      ++held.Open;
      return true;
    }
    if (!std::exchange(held.Told, true)) {
      runtime_.Log(LogLevel::Warning,
                   fmt::format("{}: {} has {} connections open, and gets no more until one ends", tag_,
                               neighbour.String(), held.Open));
    }
    return false;
  }

  void release(const IP& neighbour) {
    const auto held = held_.find(neighbour);
    if (--held->second.Open == 0) held_.erase(held);
  }

  // The claim on the LAN's share of descriptors, and the place in the other users', end with the connection.
  Task<> serve(Listener::Accepted accepted, Metadata metadata, bool neighbour,
               [[maybe_unused]] std::optional<DescriptorClaim> claim, Placement placement) {
    const Defer done([this, neighbour, address = accepted.Peer.Ip] {
      if (neighbour) release(address);
    });
    if (!co_await spoke(*accepted.Client)) co_return;
    if (accepted.Client->Peek()[0] == socks5::kVersion) {
      co_await ServeSocks(std::move(accepted.Client), metadata, accepted.Local.Ip, runtime_, &placement);
    } else {
      co_await ServeHttp(std::move(accepted.Client), metadata, runtime_, &placement);
    }
  }

  // Apart, so that the connection's frame, which lasts as long as it does, has no room for the wait's
  // failure.
  Task<bool> spoke(Stream& client) {
    co_return (co_await WithTimeout(runtime_.Host.Limits.Handshake, client.Require(1))).has_value();
  }

  std::string tag_;
  bool shared_;
  Listener listener_;
  Runtime& runtime_;
  std::map<IP, Held> held_;
  TaskGroup tasks_;
};

}  // namespace

Result<std::unique_ptr<Inbound>> NewMixedInbound(const InboundOptions& options, Runtime& runtime) {
  const auto address = IP::Parse(options.Listen);
  if (!address || !std::in_range<uint16_t>(options.ListenPort)) return Fail("bad listen address");
  auto listener = Listener::Open({*address, static_cast<uint16_t>(options.ListenPort)});
  if (!listener) return Fail(listener.error());
  return std::make_unique<MixedInbound>(options, std::move(*listener), runtime);
}

}  // namespace fenwa::proxy
