#include "proxy/outbound/hysteria2.h"

#include <blake2.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include <openssl/rand.h>

#include "base/crypto.h"
#include "base/text.h"
#include "proxy/async/loop.h"
#include "proxy/async/task_group.h"
#include "proxy/bytes/datagram_queue.h"
#include "proxy/bytes/wire.h"
#include "proxy/engine/runtime.h"
#include "proxy/failures.h"
#include "proxy/outbound.h"
#include "proxy/outbound/network_dial.h"
#include "proxy/outbound/shared_connection.h"
#include "proxy/outbound/types.h"
#include "proxy/outbound/udp_relays.h"
#include "proxy/transport/quic/quic.h"

namespace fenwa::proxy {
namespace hysteria2 {
namespace {

constexpr size_t kSaltSize = 8;
constexpr size_t kKeySize = 32;
constexpr uint64_t kTcpRequest = 0x401;
constexpr size_t kLargestMessage = 2048;
constexpr size_t kLargestPadding = 4096;

std::unexpected<Error> forged() { return Fail(std::string(failure::kForged)); }

std::array<char, kKeySize> keystream(std::string_view key, std::string_view salt) {
  std::array<char, kKeySize> stream;
  blake2b_state state;
  blake2b_init(&state, kKeySize);
  blake2b_update(&state, reinterpret_cast<const uint8_t*>(key.data()), key.size());
  blake2b_update(&state, reinterpret_cast<const uint8_t*>(salt.data()), salt.size());
  blake2b_final(&state, reinterpret_cast<uint8_t*>(stream.data()), kKeySize);
  return stream;
}

class Salamander final : public PacketMask {
 public:
  explicit Salamander(std::string_view key) : key_(key) {}

  size_t Overhead() const override { return kSaltSize; }

  void Mask(std::string_view packet, char* wire) override {
    RAND_bytes(reinterpret_cast<unsigned char*>(wire), kSaltSize);
    const auto stream = keystream(key_, std::string_view(wire, kSaltSize));
    for (size_t i = 0; i < packet.size(); ++i) wire[kSaltSize + i] = packet[i] ^ stream[i % kKeySize];
  }

  std::optional<std::span<char>> Unmask(std::span<char> wire) override {
    if (wire.size() <= kSaltSize) return std::nullopt;
    const auto stream = keystream(key_, std::string_view(wire.data(), kSaltSize));
    const std::span<char> packet = wire.subspan(kSaltSize);
    for (size_t i = 0; i < packet.size(); ++i) packet[i] ^= stream[i % kKeySize];
    return packet;
  }

 private:
  std::string key_;
};

[[nodiscard]] bool appendString(std::string& wire, std::string_view text) {
  if (!AppendVarint(wire, text.size())) return false;
  wire += text;
  return true;
}

}  // namespace

std::shared_ptr<PacketMask> NewSalamander(std::string_view key) { return std::make_shared<Salamander>(key); }

std::string SalamanderKeystream(std::string_view key, std::string_view salt) {
  const auto stream = keystream(key, salt);
  return std::string(stream.data(), stream.size());
}

std::optional<std::string> TcpRequest(std::string_view address, size_t padding) {
  std::string wire;
  if (!AppendVarint(wire, kTcpRequest) || !appendString(wire, address) ||
      !appendString(wire, crypto::RandomBytes(padding)))
    return std::nullopt;
  return wire;
}

Result<std::optional<TcpResponse>> ReadTcpResponse(std::string_view wire) {
  if (wire.empty()) return std::nullopt;
  const uint8_t status = wire[0];
  if (status > 1) return forged();
  size_t at = 1;
  std::string_view fields[2];
  for (std::string_view& field : fields) {
    const auto length = ReadVarint(wire.substr(at));
    if (!length) return std::nullopt;
    if (length->first > (&field == &fields[0] ? kLargestMessage : kLargestPadding)) return forged();
    at += length->second;
    if (wire.size() - at < length->first) return std::nullopt;
    field = wire.substr(at, length->first);
    at += length->first;
  }
  return TcpResponse{status == 0, std::string(fields[0]), at};
}

std::optional<std::string> EncodeUdp(const UdpMessage& message) {
  std::string wire = Number(message.Session, 4) + Number(message.Packet, 2) + Number(message.Fragment, 1) +
                     Number(message.Fragments, 1);
  if (!appendString(wire, message.Address)) return std::nullopt;
  wire += message.Payload;
  return wire;
}

Result<UdpMessage> DecodeUdp(std::string_view wire) {
  if (wire.size() < 8) return forged();
  UdpMessage message{static_cast<uint32_t>(ReadNumber(wire, 4)),
                     static_cast<uint16_t>(ReadNumber(wire.substr(4), 2)), static_cast<uint8_t>(wire[6]),
                     static_cast<uint8_t>(wire[7])};
  const auto length = ReadVarint(wire.substr(8));
  if (!length || message.Fragments == 0 || message.Fragment >= message.Fragments ||
      wire.size() - 8 - length->second < length->first) {
    return forged();
  }
  message.Address = wire.substr(8 + length->second, length->first);
  message.Payload = wire.substr(8 + length->second + length->first);
  return message;
}

std::vector<std::string> FragmentUdp(UdpMessage message, size_t limit) {
  const std::string_view payload = message.Payload;
  message.Payload = {};
  const auto header = EncodeUdp(message);
  const auto cut = header ? CutDatagram(payload.size(), header->size(), limit) : std::nullopt;
  if (!cut) return {};
  std::vector<std::string> fragments;
  message.Fragments = cut->Count;
  for (size_t i = 0; i < cut->Count; ++i) {
    message.Fragment = i;
    message.Payload = payload.substr(i * cut->Piece, cut->Piece);
    auto fragment = EncodeUdp(message);
    if (!fragment) return {};
    fragments.push_back(std::move(*fragment));
  }
  return fragments;
}

std::optional<std::string> Reassembly::Add(const UdpMessage& message) {
  if (message.Fragments == 1) return std::string(message.Payload);
  // A fragment of an older datagram than the one in progress, its id counted modulo 2^16, is late.
  if (!parts_.empty() && static_cast<int16_t>(message.Packet - packet_) < 0) return std::nullopt;
  if (parts_.empty() || message.Packet != packet_ || message.Fragments != parts_.size()) {
    packet_ = message.Packet;
    parts_.assign(message.Fragments, std::nullopt);
    missing_ = message.Fragments;
  }
  std::optional<std::string>& part = parts_[message.Fragment];
  if (part) return std::nullopt;
  part = std::string(message.Payload);
  if (--missing_ > 0) return std::nullopt;
  std::string whole;
  for (auto& each : parts_) whole += *each;
  parts_.clear();
  return whole;
}

Duration HopInterval(int shortest, int longest) {
  constexpr int kDefault = 30;
  if (shortest <= 0) return std::chrono::seconds(kDefault);
  const uint64_t spread = longest > shortest ? longest - shortest : 0;
  return std::chrono::seconds(crypto::RandomBetween(shortest, shortest + spread));
}

Result<PortRanges> ParsePorts(const std::vector<std::string>& ranges, int port) {
  PortRanges ports;
  const auto number = [](std::string_view text) -> std::optional<uint16_t> {
    text = Trim(text);
    uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
  };
  for (const std::string& range : ranges) {
    for (const std::string_view entry : Split(range, ",")) {
      const auto [low, high] = Cut(entry, "-").value_or(std::pair(entry, entry));
      const auto first = number(low);
      const auto last = number(high);
      if (!first || !last || *first > *last) return Fail("bad port range " + range);
      ports.emplace_back(*first, *last);
    }
  }
  if (ports.empty()) ports.emplace_back(port, port);
  std::ranges::sort(ports);
  PortRanges merged;
  for (const auto& [low, high] : ports) {
    if (!merged.empty() && low <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, high);
    } else {
      merged.emplace_back(low, high);
    }
  }
  return merged;
}

size_t CountPorts(const PortRanges& ports) {
  size_t count = 0;
  for (const auto& [low, high] : ports) count += high - low + 1;
  return count;
}

uint16_t PickPort(const PortRanges& ports, uint16_t current) {
  // Where `current` is one of them, it is taken out: the ports after it move down one place.
  std::optional<size_t> place;
  size_t count = 0;
  for (const auto& [low, high] : ports) {
    if (low <= current && current <= high) place = count + (current - low);
    count += high - low + 1;
  }
  const bool skip = place && count > 1;
  size_t index = crypto::RandomBetween(0, count - (skip ? 2 : 1));
  if (skip && index >= *place) ++index;
  for (const auto& [low, high] : ports) {
    if (index <= size_t(high - low)) return static_cast<uint16_t>(low + index);
    index -= high - low + 1;
  }
  return ports.front().first;
}

}  // namespace hysteria2

namespace {

using namespace hysteria2;

constexpr std::string_view kAuthStatus = "233";
constexpr int kAuthOk = 233;
constexpr uint64_t kNoError = 0x100;           // H3_NO_ERROR
constexpr uint64_t kRequestCancelled = 0x10c;  // H3_REQUEST_CANCELLED
constexpr Duration kKeepAlive = 10s;
constexpr uint64_t kBytesPerMegabit = 125000;

// Random padding, of a length in [low, high).
size_t paddingSize(size_t low, size_t high) {
  return high > low ? crypto::RandomBetween(low, high - 1) : low;
}

std::string printablePadding(size_t size) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string padding = crypto::RandomBytes(size);
  for (char& each : padding) each = kAlphabet[static_cast<uint8_t>(each) % kAlphabet.size()];
  return padding;
}

struct UdpSession;

// One authenticated QUIC connection and the UDP sessions on it.
struct Link {
  bool Closed() const { return Quic->Closed(); }
  bool Stalled() const { return Quic->Silent(); }
  bool Full() const { return Quic->StreamsLeft() == 0 || Quic->Crowded(); }
  bool Idle() const { return Quic->OpenStreams() == 0 && Sessions.Empty(); }
  void Close() { Quic->Close(kNoError); }
  void Probe() { Quic->Probe(); }
  Task<> WaitClosed() { return Quic->WaitClosed(); }

  Endpoint Server;  // The port that it was opened to.
  std::unique_ptr<QuicConnection> Quic;
  std::optional<Http3Client> Http;
  bool Udp = false;
  UdpRelays<uint32_t, UdpSession> Sessions{1};
  TaskGroup Tasks;  // Last.
};

struct UdpSession {
  uint32_t Id = 0;
  uint16_t NextPacket = 0;
  std::weak_ptr<Link> Owner;
  DatagramQueue Arrived;
  Reassembly Pieces;
};

Task<> routeDatagrams(Link& link) {
  for (;;) {
    auto datagram = co_await link.Quic->ReceiveDatagram();
    if (!datagram) break;
    const auto message = DecodeUdp(datagram->View());
    if (!message) continue;  // The datagram alone is lost; the server is judged by its streams.
    UdpSession* target = link.Sessions.Find(message->Session);
    if (!target) continue;
    if (const auto whole = target->Pieces.Add(*message)) target->Arrived.Push(*whole);
  }
  link.Sessions.ForEach([](UdpSession& session) { session.Arrived.Wake(); });
}

class Hysteria2Packets final : public PacketConn {
 public:
  Hysteria2Packets(std::shared_ptr<Link> link, uint32_t id, std::string destination)
      : link_(link), destination_(std::move(destination)) {
    session_.Id = id;
    link->Sessions.Put(id, session_);
  }
  ~Hysteria2Packets() override {
    if (const auto link = link_.lock()) link->Sessions.Remove(session_.Id, session_);
  }

  Task<Result<Buffer>> Receive() override {
    for (;;) {
      if (!session_.Arrived.Empty()) co_return session_.Arrived.Pop();
      const auto link = link_.lock();
      if (!link || link->Quic->Closed())
        co_return Fail(link ? link->Quic->CloseReason().value_or(Error{"connection closed"})
                            : Error{"connection closed"});
      co_await session_.Arrived.Arrival();
    }
  }

  Task<Result<>> Send(std::string_view datagram) override {
    const auto link = link_.lock();
    if (!link || link->Quic->Closed()) co_return Fail(std::string(failure::kBrokenPipe));
    UdpMessage message{session_.Id, session_.NextPacket++, 0, 1, destination_, datagram};
    for (const std::string& fragment : FragmentUdp(message, link->Quic->MaxDatagram())) {
      if (const auto sent = link->Quic->SendDatagram(fragment); !sent) co_return sent;
    }
    co_return {};
  }

 private:
  std::weak_ptr<Link> link_;
  std::string destination_;
  UdpSession session_;
};

class Hysteria2 final : public Outbound {
 public:
  Hysteria2(const OutboundOptions& options, Runtime& runtime, hysteria2::PortRanges ports,
            std::shared_ptr<PacketMask> mask)
      : Outbound(options),
        runtime_(runtime),
        server_(*Address::From(options.Server, options.ServerPort)),
        password_(options.Password),
        ports_(std::move(ports)),
        hopShortest_(options.Hysteria2.HopIntervalSeconds),
        hopLongest_(options.Hysteria2.HopIntervalMaxSeconds),
        receiveRate_(static_cast<uint64_t>(std::max(0, options.Hysteria2.DownMbps)) * kBytesPerMegabit),
        links_(settings_.HandshakeTimeout, [this] { return connect(); }) {
    settings_.Tls = options.Tls;
    if (settings_.Tls.ServerName.empty()) settings_.Tls.ServerName = server_.Host();
    if (settings_.Tls.Alpn.empty()) settings_.Tls.Alpn = {"h3"};
    settings_.Datagrams = true;
    // A connection idle for the time-out in force would end with it every stream that has nothing to say; the
    // adapter keeps well within a server's shorter one.
    settings_.KeepAlive = kKeepAlive;
    // Without a rate of its own to send at, the client leaves the pace to the congestion control that probes
    // for the bandwidth.
    settings_.Congestion = "bbr";
    settings_.AbortCode = kRequestCancelled;
    settings_.Mask = std::move(mask);
  }

  ~Hysteria2() override {
    for (const auto& link : links_.Connections()) link->Close();
  }

  Task<Result<StreamPtr>> Dial(Address destination) override {
    auto link = co_await links_.Get();
    if (!link) co_return Fail(link.error());
    // The server answers once its own dial has ended, which may take longer than we wait: the request fails
    // alone, and the connection is asked whether it is alive.
    auto stream = co_await WithTimeout(settings_.HandshakeTimeout, request(**link, destination));
    if (!stream && stream.error().Message == failure::kTimeout) (*link)->Quic->Probe();
    co_return stream;
  }

  Task<Result<PacketConnPtr>> DialPackets(Address destination) override {
    auto link = co_await links_.Get();
    if (!link) co_return Fail(link.error());
    if (!(*link)->Udp) {
      co_return Fail(Error{.Message = "the server carries no UDP", .Kind = std::string(failure::kDeclined)});
    }
    const auto id = (*link)->Sessions.Free();
    if (!id) co_return Fail("no session id left");
    co_return std::make_unique<Hysteria2Packets>(*link, *id, destination.String());
  }

 private:
  // A stream that the server has answered the request on, or why it did not.
  Task<Result<StreamPtr>> request(Link& link, const Address& destination) {
    auto stream = co_await link.Quic->OpenStream();
    if (!stream) co_return Fail(stream.error());
    const auto wire = TcpRequest(destination.String(), paddingSize(64, 512));
    if (!wire) co_return Fail("request: address too long");
    const auto sent = co_await (*stream)->Write(*wire);
    if (!sent) co_return Fail(sent.error());
    for (;;) {
      const auto response = ReadTcpResponse((*stream)->Peek());
      if (!response) co_return Fail(response.error());
      if (*response) {
        (*stream)->Skip((*response)->Size);
        if (!(*response)->Ok) co_return Fail("proxy refused: " + (*response)->Message);
        co_return stream;
      }
      const auto more = co_await (*stream)->Fill();
      if (!more) co_return Fail(more.error());
      if (!*more) co_return Fail(std::string(failure::kEof));
    }
  }

  Task<Result<std::shared_ptr<Link>>> connect() {
    const auto found = co_await ResolveNetwork(runtime_, server_, Resolver::Purpose::Node);
    if (!found) co_return Fail(found.error());
    const Endpoint server{found->front(), PickPort(ports_)};
    auto quic = co_await QuicConnection::Connect(runtime_, server, settings_);
    if (!quic) co_return Fail(quic.error());
    auto link = std::make_shared<Link>();
    link->Server = server;
    link->Quic = std::move(*quic);
    auto http = co_await Http3Client::Open(*link->Quic);
    if (!http) co_return Fail(http.error());
    const Http3Fields fields = {{"hysteria-auth", password_},
                                {"hysteria-cc-rx", std::to_string(receiveRate_)},
                                {"hysteria-padding", printablePadding(paddingSize(64, 512))}};
    auto answer = co_await http->Send("POST", "hysteria", "/auth", fields);
    if (!answer) co_return Fail(answer.error());
    if (answer->Status != kAuthOk) {
      link->Quic->Close(kNoError);
      co_return Fail(std::string(failure::kHttpRefused) + std::to_string(answer->Status));
    }
    link->Udp = answer->Header("hysteria-udp") == "true";
    link->Http = std::move(*http);
    if (link->Udp) link->Tasks.Spawn(routeDatagrams(*link));
    if (CountPorts(ports_) > 1) link->Tasks.Spawn(hop(link, server));
    co_return link;
  }

  Task<> hop(std::weak_ptr<Link> link, Endpoint server) {
    for (;;) {
      co_await Sleep(HopInterval(hopShortest_, hopLongest_));
      const auto alive = link.lock();
      if (!alive || alive->Quic->Closed()) co_return;
      server.Port = PickPort(ports_, server.Port);
      alive->Quic->Migrate(server);
    }
  }

  Runtime& runtime_;
  Address server_;
  std::string password_;
  hysteria2::PortRanges ports_;
  int hopShortest_;
  int hopLongest_;
  uint64_t receiveRate_;
  QuicSettings settings_;
  SharedConnection<Link> links_;
};

}  // namespace

MadeOutbound NewHysteria2(const OutboundOptions& options, Runtime& runtime) {
  if (options.ServerPort < 1 || options.ServerPort > UINT16_MAX || !Address::From(options.Server, 0))
    return Fail("bad server address");
  if (!options.Detour.empty()) return Fail("a QUIC node cannot go through a detour");
  auto ports = ParsePorts(options.Hysteria2.Ports, options.ServerPort);
  if (!ports) return Fail(ports.error());
  std::shared_ptr<PacketMask> mask;
  if (options.Hysteria2.Obfs == "salamander") {
    if (options.Hysteria2.ObfsPassword.empty()) return Fail("salamander needs a password");
    mask = NewSalamander(options.Hysteria2.ObfsPassword);
  } else if (!options.Hysteria2.Obfs.empty()) {
    return Fail("unknown obfs " + options.Hysteria2.Obfs);
  }
  return std::make_unique<Hysteria2>(options, runtime, std::move(*ports), std::move(mask));
}

}  // namespace fenwa::proxy
