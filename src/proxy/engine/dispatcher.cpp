#include "proxy/engine/dispatcher.h"

#include <fmt/format.h>

#include "proxy/async/loop_pool.h"
#include "proxy/async/race.h"
#include "proxy/bytes/buffer_share.h"
#include "proxy/engine/owner_check.h"
#include "proxy/engine/relay.h"
#include "proxy/engine/runtime.h"
#include "proxy/engine/this_computer.h"
#include "proxy/engine/tracker.h"
#include "proxy/failures.h"
#include "proxy/outbound.h"
#include "proxy/outbound/network_dial.h"
#include "proxy/router.h"
#include "proxy/transport/descriptor_share.h"

namespace fenwa::proxy {
namespace {

// A client that waits for the server to speak first is held up this long.
constexpr Duration kSniffTime = 300ms;
constexpr size_t kSniffSize = 32 * 1024;
// A flow that failed stays in place for a while, or each of its datagrams would dial again.
constexpr Duration kFailedFlowRest = 1s;

void learn(Metadata& metadata, Sniffed sniffed) {
  metadata.Protocol = std::move(sniffed.Protocol);
  if (metadata.Domain.empty()) metadata.Domain = std::move(sniffed.Domain);
}

// Leaves the bytes in the stream. False when the client failed meanwhile: a socket tells of a reset only
// once, and would then seem merely finished, so that its connection would be dialled and held for nothing.
Task<bool> sniff(Stream& client, Metadata& metadata) {
  for (;;) {
    if (!client.Peek().empty()) {
      const Sniffed sniffed = Sniff(Network::Tcp, client.Peek());
      learn(metadata, sniffed);
      if (!sniffed.NeedMore || client.Peek().size() >= kSniffSize) co_return true;
    }
    const auto more = co_await client.Fill();
    if (!more || !*more) co_return more.has_value();
  }
}

// The client is still there, as far as is known, when the time for sniffing is up.
Task<bool> sniffTime() {
  co_await Sleep(kSniffTime);
  co_return true;
}

std::string describe(const TrackedConnection& connection) {
  const Metadata& metadata = connection.Meta();
  std::string text = fmt::format("{}connection to {}", metadata.Transport == Network::Udp ? "packet " : "",
                                 metadata.Destination.String());
  if (const Outbound* final = connection.Final())
    text += fmt::format(" through {}[{}]", final->Type(), final->Tag());
  return text;
}

Error tooMany() { return {.Message = "too many open connections", .Kind = std::string(failure::kDeclined)}; }

Task<> bridge(StreamPtr client, StreamPtr remote, const Timeouts& limits) {
  Meter meter;
  (void)co_await Relay(*client, *remote, meter, limits);
}

// On a loop of the pool, which then owns the streams. The connection stays on its own loop, and only the news
// told on the way back touch it; the limits are the runtime's, which outlives every relay of its pool.
Task<Result<>> relayAway(StreamPtr client, StreamPtr remote, std::shared_ptr<Meter> meter,
                         const Timeouts& limits, bool recognising, WayBack back,
                         TrackedConnection& connection) {
  for (Stream* stream : {client.get(), remote.get()}) {
    if (auto adopted = stream->OnlySocket()->Adopt(); !adopted) co_return Fail(adopted.error());
  }
  // With g++ 12, a lambda here that copied the parameter left it a reference short; a local does not.
  const WayBack way = std::move(back);
  std::function<void(std::string_view)> recognise;
  if (recognising) {
    recognise = [&way, &connection](std::string_view bytes) {
      way.Tell([&connection, protocol = Sniff(Network::Tcp, bytes).Protocol] {
        connection.Meta().Protocol = protocol;
      });
    };
  }
  co_return co_await Relay(*client, *remote, *meter, limits, recognise,
                           [&way, &connection] { way.Tell([&connection] { connection.ClientFinished(); }); });
}

}  // namespace

Dispatcher::Dispatcher(Runtime& runtime) : runtime_(runtime) {
  if (const auto user = runtime.Document.Route.User)
    owners_ = std::make_unique<OwnerCheck>(*user, runtime.Host.Owner);
  for (const InboundOptions& inbound : runtime.Document.Inbounds) {
    if (inbound.Shared) shared_.insert(inbound.Tag);
  }
}

Dispatcher::~Dispatcher() = default;

Placement Dispatcher::Place(const Metadata& metadata) {
  if (!owners_ || !IsThisComputer(metadata.Source.Ip)) return {};
  return owners_->Place(metadata, true);
}

// Whether the connection may be carried at all: asked before its client is told anything.
Result<> Dispatcher::admit(const Metadata& metadata) const {
  const bool neighbour = shared_.contains(metadata.Inbound);
  if (neighbour && IsThisComputer(metadata.Destination))
    return Fail(ThisComputerRefused(metadata.Destination));
  if (!ShareHasRoom()) return Fail(tooMany());
  return {};
}

template <class T>
Task<Result<T>> Dispatcher::open(TrackedConnection& connection, Task<Result<T>> (Outbound::*dial)(Address)) {
  const Address& destination = connection.Meta().Destination;
  const bool neighbour = shared_.contains(connection.Meta().Inbound);
  const auto outbound = co_await runtime_.Routes->Pick(connection.Meta());
  if (!outbound) co_return Fail(outbound.error());
  connection.SetRoute(**outbound);
  if (runtime_.Document.Debug) runtime_.Log(LogLevel::Info, describe(connection));
  // A direct dial is made here, so that the addresses that the name stands for are checked before one is
  // dialled.
  if (neighbour && connection.Final()->Type() == "direct") {
    if constexpr (std::is_same_v<T, StreamPtr>) {
      co_return co_await DialNetwork(runtime_, destination, Resolver::Purpose::Direct, Reach::Outside);
    } else {
      co_return co_await DialNetworkPackets(runtime_, destination, Resolver::Purpose::Direct, Reach::Outside);
    }
  }
  co_return co_await ((*outbound)->*dial)(destination);
}

Task<> Dispatcher::refuse(Stream& client, const TrackedConnection& connection, const Error& error,
                          Replies replies) const {
  report(connection, error);
  const bool declined = error.Kind == failure::kDeclined || error.Kind == failure::kThisComputer;
  const std::string_view refusal = declined ? replies.Blocked : replies.Failed;
  if (refusal.empty()) client.Abort();
  (void)co_await client.Write(refusal);
}

void Dispatcher::report(const TrackedConnection& connection, const Error& error) const {
  const LogLevel level = error.Kind == failure::kDeclined       ? LogLevel::Info
                         : error.Kind == failure::kThisComputer ? LogLevel::Warning
                                                                : LogLevel::Error;
  std::string text = describe(connection);
  if (error.Kind == failure::kThisComputer)
    text += fmt::format(" from {}", connection.Meta().Source.Ip.String());
  runtime_.Log(level, text + ": " + error.Message);
}

// A connection whose client has gone before its owner was found is carried for no one: through the user's
// node it could be another user's traffic, and straight out it could be the user's own, outside the tunnel.
Task<> Dispatcher::Serve(StreamPtr client, Metadata metadata, Replies replies, const Placement* placed) {
  OwnerCheck::Owner owner = OwnerCheck::Owner::User;
  if (placed) {
    owner = co_await placed->Find();
  } else if (owners_) {
    owner = co_await owners_->Find(metadata);
  }
  // The buffers of another user's connection and of one from another computer count in their group's share,
  // at both ends, and the user's in none.
  const bool neighbour = shared_.contains(metadata.Inbound) && !(placed && placed->FromThisComputer());
  client->ChargeTo(owner == OwnerCheck::Owner::Other ? &BuffersOf(Clients::OtherUsers)
                   : neighbour                       ? &BuffersOf(Clients::Neighbours)
                                                     : nullptr);
  if (owner == OwnerCheck::Owner::Other) {
    co_return co_await carryOthers(*client, std::move(metadata.Destination), replies,
                                   placed && placed->Counted());
  }
  if (owner == OwnerCheck::Owner::Gone) {
    client->Abort();
    co_return;
  }
  if (metadata.Domain.empty()) metadata.Domain = metadata.Destination.Name;
  TrackedConnection connection(*runtime_.Connections, std::move(metadata));
  co_await Race(carry(client, connection, replies), connection.Closed());
}

// This frame lasts as long as the connection, so it keeps what the relay needs and no more: the rest is
// `reach`'s.
Task<> Dispatcher::carry(StreamPtr& client, TrackedConnection& connection, Replies replies) {
  StreamPtr remote = co_await reach(*client, connection, replies);
  if (!remote) co_return;
  remote->ChargeTo(client->Share());
  if (runtime_.Relays && runtime_.Relays->CallerIsBusy() && client->OnlySocket() && remote->OnlySocket())
    co_return co_await carryElsewhere(std::move(client), std::move(remote), connection);
  Metadata& metadata = connection.Meta();
  const auto recognise = [&metadata](std::string_view bytes) {
    if (metadata.Protocol.empty()) metadata.Protocol = Sniff(Network::Tcp, bytes).Protocol;
  };
  const auto relayed = co_await Relay(*client, *remote, connection.Counter(), runtime_.Host.Limits, recognise,
                                      [&connection] { connection.ClientFinished(); });
  if (!relayed) report(connection, relayed.error());
}

// On a loop of the pool, which then owns the streams, so that this one is left the connections' starts.
Task<> Dispatcher::carryElsewhere(StreamPtr client, StreamPtr remote, TrackedConnection& connection) {
  client->OnlySocket()->Release();
  remote->OnlySocket()->Release();
  const bool recognising = connection.Meta().Protocol.empty();
  RunOn<Result<>> relay(runtime_.Relays->Next());
  relay.Start(relayAway(std::move(client), std::move(remote), connection.SharedCounter(),
                        runtime_.Host.Limits, recognising, relay.Back(), connection));
  const auto relayed = co_await relay;
  if (relayed && !*relayed) report(connection, relayed->error());
}

Task<StreamPtr> Dispatcher::reach(Stream& client, TrackedConnection& connection, Replies replies) {
  const Timeouts& limits = runtime_.Host.Limits;
  Metadata& metadata = connection.Meta();
  if (const auto admitted = admit(metadata); !admitted) {
    co_await refuse(client, connection, admitted.error(), replies);
    co_return nullptr;
  }
  if (metadata.Domain.empty()) {
    // The client sends nothing until it is accepted, and after that it cannot be told of a failure.
    if (!replies.Accepted.empty()) (void)co_await client.Write(std::exchange(replies, {}).Accepted);
    if (!co_await Race(sniff(client, metadata), sniffTime())) co_return nullptr;
  }

  auto remote = co_await WithTimeout(limits.Dial, open(connection, &Outbound::Dial));
  if (!remote) {
    co_await refuse(client, connection, remote.error(), replies);
    co_return nullptr;
  }

  (void)co_await client.Write(replies.Accepted);
  co_return std::move(*remote);
}

// As if there were no proxy: none of the user's rules, nodes or records, nor a line in the user's log. A
// connection that is `counted` in the other users' share holds the place of its way out already.
Task<> Dispatcher::carryOthers(Stream& client, Address destination, Replies replies, bool counted) {
  const Timeouts& limits = runtime_.Host.Limits;
  Result<StreamPtr> remote = Fail("too many open connections");
  std::optional<DescriptorClaim> claim;
  if (!counted) claim = DescriptorClaim::Take(Clients::OtherUsers, DescriptorClaim::kConnection);
  if ((counted || claim) && ShareHasRoom()) {
    remote = co_await WithTimeout(limits.Dial,
                                  DialNetwork(runtime_, std::move(destination), Resolver::Purpose::Direct));
  }
  if (!remote) {
    if (replies.Failed.empty()) client.Abort();
    (void)co_await client.Write(replies.Failed);
    co_return;
  }
  (void)co_await client.Write(replies.Accepted);
  (*remote)->ChargeTo(client.Share());
  Meter unrecorded;
  (void)co_await Relay(client, **remote, unrecorded, limits);
}

Task<> Dispatcher::ServePackets(PacketConn& client, Metadata metadata) {
  OwnerCheck::Owner owner = OwnerCheck::Owner::User;
  if (owners_) owner = co_await owners_->Find(metadata);
  if (owner == OwnerCheck::Owner::Other)
    co_return co_await carryOthersPackets(client, std::move(metadata.Destination));
  if (owner == OwnerCheck::Owner::Gone) co_return;
  if (metadata.Domain.empty()) metadata.Domain = metadata.Destination.Name;
  TrackedConnection connection(*runtime_.Connections, std::move(metadata));
  co_await Race(carryPackets(client, connection), connection.Closed());
}

Task<> Dispatcher::carryPackets(PacketConn& client, TrackedConnection& connection) {
  const Timeouts& limits = runtime_.Host.Limits;
  auto first = co_await client.Receive();
  if (!first) co_return;
  learn(connection.Meta(), Sniff(Network::Udp, first->View()));

  Result<PacketConnPtr> remote;
  // A flow's way out is claimed here; a shared inbound's client was claimed when it was accepted.
  std::optional<DescriptorClaim> claim;
  if (const auto admitted = admit(connection.Meta()); !admitted) {
    remote = Fail(admitted.error());
  } else if (shared_.contains(connection.Meta().Inbound) &&
             !(claim = DescriptorClaim::Take(Clients::Neighbours, DescriptorClaim::kFlow))) {
    remote = Fail(tooMany());
  } else {
    remote = co_await WithTimeout(limits.Dial, open(connection, &Outbound::DialPackets));
  }
  if (!remote) {
    report(connection, remote.error());
  } else {
    const auto relayed =
        co_await RelayPackets(client, std::move(*first), **remote, connection.Counter(), limits.UdpIdle);
    if (relayed) co_return;
    report(connection, relayed.error());
  }
  co_await Sleep(kFailedFlowRest);
}

Task<> Dispatcher::carryOthersPackets(PacketConn& client, Address destination) {
  const Timeouts& limits = runtime_.Host.Limits;
  auto first = co_await client.Receive();
  if (!first) co_return;
  const auto claim = DescriptorClaim::Take(Clients::OtherUsers, DescriptorClaim::kFlow);
  if (claim && ShareHasRoom()) {
    const auto remote = co_await WithTimeout(
        limits.Dial, DialNetworkPackets(runtime_, std::move(destination), Resolver::Purpose::Direct));
    Meter unrecorded;
    if (remote && co_await RelayPackets(client, std::move(*first), **remote, unrecorded, limits.UdpIdle))
      co_return;
  }
  co_await Sleep(kFailedFlowRest);
}

void Dispatcher::Bridge(StreamPtr client, StreamPtr remote) {
  bridges_.Spawn(bridge(std::move(client), std::move(remote), runtime_.Host.Limits));
}

}  // namespace fenwa::proxy
