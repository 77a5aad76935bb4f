#include <algorithm>
#include <list>

#include "base/defer.h"
#include "platform/tun.h"
#include "proxy/async/race.h"
#include "proxy/dns/framing.h"
#include "proxy/dns/responder.h"
#include "proxy/engine/dispatcher.h"
#include "proxy/engine/runtime.h"
#include "proxy/inbound.h"
#include "proxy/inbound/udp_flows.h"
#include "proxy/transport/listener.h"
#include "proxy/transport/socket.h"
#include "proxy/tun/packet.h"
#include "proxy/tun/port_table.h"

namespace fenwa::proxy {
namespace {

constexpr uint16_t kDnsPort = 53;
constexpr size_t kMaxPacket = 0xffff;
constexpr size_t kBatchBytes = 512 * 1024;
constexpr int kPacketsPerTurn = 256;
constexpr int kMaxOpenQueries = 512;

// Everything, in pieces narrower than the default route. That route stays as it is, for the proxy's own
// sockets and for the day the process is killed. No piece begins at 0.0.0.0, which macOS would take for it.
std::vector<IPPrefix> routesFor(const std::vector<IPPrefix>& addresses) {
  std::vector<IPPrefix> routes;
  for (const IPPrefix& address : addresses) {
    std::vector<uint8_t> first(address.Address.Bytes().size());
    for (int bits = 1; bits <= 8; ++bits) {
      first[0] = static_cast<uint8_t>(0x100 >> bits);
      routes.push_back({*IP::FromBytes(first), bits});
    }
    if (address.Address.Is6()) routes.push_back(*IPPrefix::Parse("64:ff9b::/32"));  // IPv4 by way of NAT64
  }
  return routes;
}

IP nextAddress(const IP& address) {
  std::vector<uint8_t> bytes(address.Bytes().begin(), address.Bytes().end());
  ++bytes.back();
  return *IP::FromBytes(bytes);
}

bool isUnicast(const IP& address) {
  return !address.IsMulticast() && !(address.Is4() && address.Bytes()[0] == 0xff);
}

// Takes the machine's traffic from a TUN device. The system's own stack terminates TCP: each packet is
// readdressed to a listener on the device's address, as if it came from the address next to it, and written
// back; the listener's packets make the opposite trip. Queries to port 53 are answered here.
class TunInbound final : public Inbound {
 public:
  TunInbound(std::string tag, Descriptor device, Runtime& runtime)
      : tag_(std::move(tag)),
        runtime_(runtime),
        device_(std::move(device)),
        dns_(runtime),
        flows_(runtime, tag_, [this](const Endpoint& client, const Address& from, std::string_view payload) {
          sendUdp({from.Ip, from.Port}, client, payload);
        }) {
    tasks_.Spawn(pump());
  }

  Result<> Listen(const IP& address) {
    auto listener = Listener::Open({address, 0});
    if (!listener) return Fail(listener.error());
    const Endpoint local = listener->Local();
    families_.push_back({std::move(*listener), local, nextAddress(address)});
    tasks_.Spawn(accept(families_.back()));
    return {};
  }

 private:
  struct Family {
    Listener listener;
    Endpoint local;
    IP peer;
    PortTable ports;
  };

  Task<> pump() {
    for (;;) {
      co_await device_.ReadTurn();
      const Result<bool> read = readBatch();
      if (!read) co_return runtime_.Log(LogLevel::Error, "read " + tag_ + ": " + read.error().Message);
      device_.Drained(*read);
      const Instant now = std::chrono::steady_clock::now();
      for (auto& [packet, header] : batch_) handle(packet, header, now);
    }
  }

  // Packets that are written back in one burst wake their receiver once, not once each. True when the device
  // had no more.
  Result<bool> readBatch() {
    batch_.clear();
    std::span<uint8_t> room = incoming_;
    for (int count = 0; count < kPacketsPerTurn && room.size() >= kMaxPacket; ++count) {
      platform::TunHeader header;
      const ssize_t size = platform::ReadTun(device_.Get(), room, header);
      if (size < 0 && WouldBlock()) return errno == EAGAIN;
      if (size < 0) return SocketError();
      if (const auto packet = Packet::Parse(room.first(size))) batch_.push_back({*packet, header});
      room = room.subspan(size);
    }
    return false;
  }

  void handle(Packet& packet, const platform::TunHeader& header, Instant now) {
    const PortTable::Flow flow{packet.Source(), packet.Destination()};
    const auto serves = [&](const Family& family) { return family.peer.Is4() == flow.Source.Ip.Is4(); };
    const auto family = std::ranges::find_if(families_, serves);
    if (family == families_.end() || !isUnicast(flow.Destination.Ip)) return;
    if (packet.IsTcp()) {
      handleTcp(packet, header, flow, *family, now);
    } else {
      handleUdp(flow, packet.UdpPayload());
    }
  }

  void handleTcp(Packet& packet, const platform::TunHeader& header, const PortTable::Flow& flow,
                 Family& family, Instant now) {
    if (flow.Source == family.local) {
      const auto original = family.ports.FlowOf(flow.Destination.Port);
      if (!original || flow.Destination.Ip != family.peer) return;
      packet.Redirect(original->Destination, original->Source, header.PartialChecksum());
    } else {
      const auto port = packet.Opens() ? family.ports.Open(flow, now) : family.ports.PortOf(flow, now);
      if (!port) return;
      packet.Redirect({family.peer, *port}, family.local, header.PartialChecksum());
    }
    // TCP makes up for a packet that finds no room.
    platform::WriteTun(device_.Get(), packet.Bytes(), header);
  }

  void handleUdp(const PortTable::Flow& flow, std::string_view payload) {
    if (flow.Destination.Port != kDnsPort) {
      if (const auto destination = dns_.Restore(flow.Destination))
        flows_.Deliver(flow.Source, *destination, payload);
    } else if (openQueries_ < kMaxOpenQueries) {
      ++openQueries_;
      tasks_.Spawn(answerDatagram(flow, std::string(payload)));
    }
  }

  void sendUdp(const Endpoint& from, const Endpoint& to, std::string_view payload) {
    const auto packet = WriteUdpPacket(outgoing_, from, to, payload);
    if (!packet.empty()) platform::WriteTun(device_.Get(), packet);
  }

  Task<> answerDatagram(PortTable::Flow flow, std::string query) {
    const std::optional<std::string> answer = co_await dns_.Answer(query);
    if (answer) sendUdp(flow.Destination, flow.Source, *answer);
    --openQueries_;
  }

  Task<> answerStream(Stream& client) {
    for (;;) {
      const Result<std::string> query =
          co_await WithTimeout(runtime_.Host.Limits.Handshake, ReadDnsMessage(client));
      if (!query) co_return;
      const std::optional<std::string> answer = co_await dns_.Answer(*query);
      if (!answer) co_return;
      const Result<> sent =
          co_await WithTimeout(runtime_.Host.Limits.Handshake, WriteDnsMessage(client, *answer));
      if (!sent) co_return;
    }
  }

  Task<> accept(Family& family) {
    for (;;) {
      Listener::Accepted accepted = co_await family.listener.Accept();
      if (accepted.Peer.Ip == family.peer)
        tasks_.Spawn(serve(std::move(accepted.Client), family.ports, accepted.Peer.Port));
    }
  }

  Task<> serve(StreamPtr client, PortTable& ports, uint16_t port) {
    const std::optional<PortTable::Flow> flow = ports.Hold(port);
    if (!flow) co_return;
    const Defer release([&] { ports.Release(port, std::chrono::steady_clock::now()); });
    if (flow->Destination.Port == kDnsPort) co_return co_await answerStream(*client);

    std::optional<Address> destination = dns_.Restore(flow->Destination);
    if (!destination) co_return client->Abort();
    Metadata metadata;
    metadata.Inbound = tag_;
    metadata.Source = flow->Source;
    metadata.Entry = flow->Destination;
    metadata.Destination = std::move(*destination);
    Task<> connection = runtime_.Dispatch->Serve(std::move(client), std::move(metadata));
    co_await connection;
  }

  const std::string tag_;
  Runtime& runtime_;
  Descriptor device_;
  std::vector<uint8_t> incoming_ = std::vector<uint8_t>(kBatchBytes);
  std::vector<std::pair<Packet, platform::TunHeader>> batch_;
  std::vector<uint8_t> outgoing_ = std::vector<uint8_t>(kMaxPacket);
  std::list<Family> families_;
  DnsResponder dns_;
  int openQueries_ = 0;
  UdpFlows flows_;
  TaskGroup tasks_;
};

}  // namespace

Result<std::unique_ptr<Inbound>> NewTunInbound(const InboundOptions& options, Runtime& runtime) {
  std::vector<IPPrefix> addresses;
  for (const std::string& text : options.Addresses) {
    const auto prefix = IPPrefix::Parse(text);
    if (!prefix || !prefix->Contains(nextAddress(prefix->Address))) return Fail("bad address " + text);
    addresses.push_back(*prefix);
  }
  auto device = platform::OpenTun(options.Mtu, addresses, routesFor(addresses));
  if (!device) return Fail(device.error());
  auto watched = Descriptor::Watch(std::move(*device));
  if (!watched) return Fail(watched.error());

  auto inbound = std::make_unique<TunInbound>(options.Tag, std::move(*watched), runtime);
  for (const IPPrefix& prefix : addresses) {
    if (auto listening = inbound->Listen(prefix.Address); !listening) return Fail(listening.error());
  }
  return inbound;
}

}  // namespace fenwa::proxy
