#include "proxy/async/event.h"
#include "proxy/async/race.h"
#include "proxy/async/task_group.h"
#include "proxy/bytes/datagram_queue.h"
#include "proxy/engine/runtime.h"
#include "proxy/failures.h"
#include "proxy/outbound/network_dial.h"
#include "proxy/outbound/node.h"
#include "proxy/outbound/shared_connection.h"
#include "proxy/outbound/tuic_command.h"
#include "proxy/outbound/tuic_reassembler.h"
#include "proxy/outbound/udp_relays.h"
#include "proxy/transport/quic/quic.h"

namespace fenwa::proxy {
namespace {

constexpr Duration kHeartbeat = 10s;
constexpr Duration kRequestTimeout = 8s;
constexpr std::string_view kNative = "native";
constexpr std::string_view kQuic = "quic";
// A Packet on a stream of its own: the longest header and the longest datagram.
constexpr size_t kMaxHeader = 2 + 8 + 2 + 255 + 2;
constexpr size_t kMaxStreamedPacket = kMaxHeader + UINT16_MAX;

class Association;

// What a connection to the server needs to know, the same for each one.
struct Account {
  std::string Uuid;  // Its 16 bytes.
  std::string Password;
  bool StreamedPackets = false;  // The "quic" relay mode: a unidirectional stream for each packet.
  Duration Heartbeat;
  Duration RequestTimeout;
};

// One authenticated QUIC connection to the server, which all the node's relays share. Whatever the server
// sends that is not a command of the protocol ends it, and then every relay on it fails.
class ServerConnection : public std::enable_shared_from_this<ServerConnection> {
 public:
  static Task<Result<std::shared_ptr<ServerConnection>>> Open(Runtime& runtime, Endpoint server,
                                                              QuicSettings settings, const Account& account);
  ServerConnection(std::unique_ptr<QuicConnection> quic, Account account)
      : quic_(std::move(quic)), account_(std::move(account)) {}

  bool Closed() const { return quic_->Closed(); }
  bool Stalled() const { return quic_->Silent(); }
  bool Full() const { return quic_->StreamsLeft() == 0 || quic_->Crowded(); }
  bool Idle() const { return relays_ == 0; }
  void Close() { quic_->Close(); }
  Task<> WaitClosed() { return quic_->WaitClosed(); }
  QuicConnection& Quic() { return *quic_; }
  const Account& Settings() const { return account_; }
  // Why the relays on it fail from now on; none while it is open.
  std::optional<Error> Failure() const;

  // A relay holds one of these while it is open, so that heartbeats keep the connection alive meanwhile.
  struct Use {
    explicit Use(std::shared_ptr<ServerConnection> connection) : Of(std::move(connection)) { ++Of->relays_; }
    Use(const Use&) = delete;
    ~Use() { --Of->relays_; }
    std::shared_ptr<ServerConnection> Of;
  };

  Task<Result<StreamPtr>> Connect(const Address& destination);
  Result<PacketConnPtr> Associate(const Address& destination);

  // For associations, which enter and leave as they are made and destroyed.
  void Leave(uint16_t id, const Association& association);
  // A TCP relay's wait for the first bytes of its answer, over once they come or the relay ends.
  struct Waiting {
    bool Over = false;
  };
  // A wait that is not over in time asks the connection whether it is alive: a destination may be slow, or
  // answer only after long, and a relay that waits for it says nothing of the connection.
  void AwaitAnswer(std::shared_ptr<Waiting> waiting);
  // A dial that waits for room on it asks at once.
  void Probe() { quic_->Probe(); }

 private:
  void start();
  Task<> authenticate();
  Task<> send(std::string command);
  Task<> heartbeats();
  Task<> watch();
  Task<> receiveDatagrams();
  Task<> acceptStreams();
  Task<> receiveStream(StreamPtr stream);
  Task<Result<>> readPacket(Stream& stream);
  // Hands a Packet to its association, or ends the one that a Dissociate names; "forged frame" when the
  // command does not parse.
  Result<> deliver(std::string_view command);
  void endIfForged(const Error& error);
  Task<> probeAfter(std::shared_ptr<Waiting> waiting);

  std::unique_ptr<QuicConnection> quic_;
  const Account account_;
  UdpRelays<uint16_t, Association> associations_;
  int relays_ = 0;
  std::optional<Error> failure_;
  TaskGroup tasks_;
};

// A TCP relay: a bidirectional stream whose first bytes are the Connect command. The server answers nothing
// of its own, so a relay whose destination keeps quiet for long has the connection probed.
class Relay final : public Stream {
 public:
  Relay(StreamPtr inner, std::string command, std::shared_ptr<ServerConnection> connection)
      : inner_(std::move(inner)), command_(std::move(command)), use_(std::move(connection)) {}
  ~Relay() override { waiting_->Over = true; }

  Task<Result<>> Write(std::string_view bytes) override {
    if (command_.empty()) co_return why(co_await inner_->Write(bytes));
    if (!bytes.empty()) use_.Of->AwaitAnswer(waiting_);
    std::string first = std::exchange(command_, {});
    first.append(bytes);
    co_return why(co_await inner_->Write(first));
  }
  Task<Result<>> CloseWrite() override {
    if (!command_.empty()) {
      if (auto sent = co_await Write({}); !sent) co_return sent;
    }
    co_return why(co_await inner_->CloseWrite());
  }
  void Abort() override { inner_->Abort(); }

 protected:
  Task<Result<Buffer>> receive(size_t most) override {
    auto bytes = co_await inner_->Read(most);
    // Bytes, an end or a reset from the server: the connection carries its word. Our own end of the stream
    // says nothing of it.
    if (bytes || bytes.error().Message == failure::kReset) waiting_->Over = true;
    co_return why(std::move(bytes));
  }

 private:
  // The connection knows better why the stream failed when the server broke the protocol.
  template <class T>
  Result<T> why(Result<T> result) const {
    if (result) return result;
    auto failure = use_.Of->Failure();
    return Fail(failure ? std::move(*failure) : std::move(result).error());
  }

  StreamPtr inner_;
  std::string command_;  // Until it is sent.
  ServerConnection::Use use_;
  std::shared_ptr<ServerConnection::Waiting> waiting_ = std::make_shared<ServerConnection::Waiting>();
};

// A UDP relay, under an association id of its own, to one destination.
class Association final : public PacketConn {
 public:
  Association(std::shared_ptr<ServerConnection> connection, uint16_t id, Address destination)
      : use_(std::move(connection)), id_(id), destination_(std::move(destination)) {}
  ~Association() override {
    if (!ended_) use_.Of->Leave(id_, *this);
  }

  Task<Result<Buffer>> Receive() override {
    while (queue_.Empty()) {
      if (auto failure = this->failure()) co_return Fail(std::move(*failure));
      co_await queue_.Arrival();
    }
    co_return queue_.Pop();
  }

  Task<Result<>> Send(std::string_view datagram) override {
    if (auto failure = this->failure()) co_return Fail(std::move(*failure));
    QuicConnection& quic = use_.Of->Quic();
    const uint16_t packet = nextPacket_++;
    if (use_.Of->Settings().StreamedPackets) {
      const tuic::Fragmenter whole(id_, packet, destination_, datagram, kMaxStreamedPacket);
      if (whole.Count() != 1) co_return {};
      auto stream = co_await quic.OpenUniStream();
      if (!stream) co_return Fail(stream.error());
      whole.Encode(0, wire_);
      const auto sent = co_await (*stream)->Write(wire_.View());
      wire_.Consume(wire_.Size());
      if (!sent) co_return sent;
      co_return co_await (*stream)->CloseWrite();
    }
    const tuic::Fragmenter fragments(id_, packet, destination_, datagram, quic.MaxDatagram());
    for (size_t index = 0; index < fragments.Count(); ++index) {
      fragments.Encode(index, wire_);
      const auto sent = quic.SendDatagram(wire_.View());
      wire_.Consume(wire_.Size());
      if (!sent) co_return sent;
    }
    co_return {};
  }

  // A fragment from the server; dropped when the reader is too far behind.
  void Push(const tuic::Fragment& fragment, std::string_view payload) {
    if (const auto datagram = reassembler_.Add(fragment, payload, std::chrono::steady_clock::now()))
      queue_.Push(*datagram);
  }
  // Lets a waiting reader see that the connection has failed.
  void Wake() { queue_.Wake(); }
  // The server has ended the association, and may give its id to another.
  void End() {
    ended_ = true;
    queue_.Wake();
  }

 private:
  std::optional<Error> failure() const {
    if (ended_) return Error{std::string(failure::kEof)};
    return use_.Of->Failure();
  }

  ServerConnection::Use use_;
  uint16_t id_;
  Address destination_;
  uint16_t nextPacket_ = 0;
  Buffer wire_;
  tuic::Reassembler reassembler_;
  DatagramQueue queue_;
  bool ended_ = false;
};

Task<Result<std::shared_ptr<ServerConnection>>> ServerConnection::Open(Runtime& runtime, Endpoint server,
                                                                       QuicSettings settings,
                                                                       const Account& account) {
  auto quic = co_await QuicConnection::Connect(runtime, server, std::move(settings));
  if (!quic) co_return Fail(quic.error());
  auto connection = std::make_shared<ServerConnection>(std::move(*quic), account);
  connection->start();
  co_return connection;
}

// The server holds back every other command of the connection until the authentication has arrived, so
// nothing waits for it, and relays may go in early data while the handshake is still under way.
void ServerConnection::start() {
  tasks_.Spawn(authenticate());
  tasks_.Spawn(heartbeats());
  tasks_.Spawn(watch());
  tasks_.Spawn(receiveDatagrams());
  tasks_.Spawn(acceptStreams());
}

std::optional<Error> ServerConnection::Failure() const {
  if (failure_) return failure_;
  if (!quic_->Closed()) return std::nullopt;
  return quic_->CloseReason().value_or(Error{std::string(failure::kReset)});
}

// The token proves the password without revealing it: both ends derive it from their TLS session, once its
// handshake is complete.
Task<> ServerConnection::authenticate() {
  if (!co_await quic_->WaitHandshake()) co_return;
  const auto token = quic_->ExportKeyingMaterial(account_.Uuid, account_.Password, tuic::kTokenSize);
  if (!token) {
    failure_ = token.error();
    co_return quic_->Close();
  }
  co_await send(tuic::Authenticate(account_.Uuid, *token));
}

// Authenticate and Dissociate: each on a stream of its own.
Task<> ServerConnection::send(std::string command) {
  auto stream = co_await quic_->OpenUniStream();
  if (stream && co_await (*stream)->Write(command)) (void)co_await (*stream)->CloseWrite();
}

Task<> ServerConnection::watch() {
  co_await quic_->WaitClosed();
  associations_.ForEach([](Association& association) { association.Wake(); });
}

// Within the idle time-out in force too, which the server may set far shorter than the heartbeat's period;
// with early data, the one that it set when the session began.
Task<> ServerConnection::heartbeats() {
  for (;;) {
    co_await Sleep(quic_->QuietWithin(account_.Heartbeat));
    if (relays_ > 0) (void)quic_->SendDatagram(tuic::Heartbeat());
  }
}

Task<Result<StreamPtr>> ServerConnection::Connect(const Address& destination) {
  // The wait is for the server's limit on streams, which is no sign of a stuck connection; but one that
  // lasts too long asks whether it is alive.
  auto stream = co_await WithTimeout(account_.RequestTimeout, quic_->OpenStream());
  if (!stream) {
    if (stream.error().Message == failure::kTimeout) quic_->Probe();
    co_return Fail(stream.error());
  }
  co_return std::make_unique<Relay>(std::move(*stream), tuic::Connect(destination), shared_from_this());
}

void ServerConnection::AwaitAnswer(std::shared_ptr<Waiting> waiting) {
  tasks_.Spawn(probeAfter(std::move(waiting)));
}

Task<> ServerConnection::probeAfter(std::shared_ptr<Waiting> waiting) {
  co_await Sleep(account_.RequestTimeout);
  if (!waiting->Over) quic_->Probe();
}

Result<PacketConnPtr> ServerConnection::Associate(const Address& destination) {
  const auto id = associations_.Free();
  if (!id) return Fail("no association id left");
  auto association = std::make_unique<Association>(shared_from_this(), *id, destination);
  associations_.Put(*id, *association);
  return association;
}

void ServerConnection::Leave(uint16_t id, const Association& association) {
  associations_.Remove(id, association);
  if (!Closed()) tasks_.Spawn(send(tuic::Dissociate(id)));
}

Task<> ServerConnection::receiveDatagrams() {
  for (;;) {
    const auto datagram = co_await quic_->ReceiveDatagram();
    if (!datagram) co_return;
    if (const auto delivered = deliver(datagram->View()); !delivered)
      co_return endIfForged(delivered.error());
  }
}

Task<> ServerConnection::acceptStreams() {
  for (;;) {
    auto stream = co_await quic_->AcceptUniStream();
    if (!stream) co_return;
    tasks_.Spawn(receiveStream(std::move(*stream)));
  }
}

// A server that opens streams and never finishes them would take up the few that it may open at once.
Task<> ServerConnection::receiveStream(StreamPtr stream) {
  const auto received = co_await WithTimeout(account_.RequestTimeout, readPacket(*stream));
  if (!received) endIfForged(received.error());
}

Task<Result<>> ServerConnection::readPacket(Stream& stream) {
  size_t size = 0;
  while (size == 0) {
    const auto parsed = tuic::ParseHeader(stream.Peek());
    if (!parsed) co_return Fail(parsed.error());
    if (*parsed) {
      size = (*parsed)->Size + ((*parsed)->Kind == tuic::Type::Packet ? (*parsed)->Packet.Size : 0);
    } else if (auto more = co_await stream.Require(stream.Peek().size() + 1); !more) {
      co_return more;
    }
  }
  if (auto whole = co_await stream.Require(size); !whole) co_return whole;
  co_return deliver(stream.Peek().substr(0, size));
}

Result<> ServerConnection::deliver(std::string_view command) {
  const auto parsed = tuic::ParseHeader(command);
  if (!parsed) return Fail(parsed.error());
  if (!*parsed) return Fail(std::string(failure::kForged));
  const tuic::Header& header = **parsed;
  if (header.Kind == tuic::Type::Heartbeat) return {};
  Association* known = associations_.Find(header.Packet.Association);
  if (header.Kind == tuic::Type::Dissociate) {
    // The relay of that association ends; the connection and the others on it go on.
    if (known) {
      known->End();
      associations_.Remove(header.Packet.Association, *known);
    }
    return {};
  }
  const std::string_view payload = command.substr(header.Size);
  if (payload.size() != header.Packet.Size) return Fail(std::string(failure::kForged));
  // A packet for an association that has just ended is no fault of the server's.
  if (known) known->Push(header.Packet, payload);
  return {};
}

// Other failures of a stream or a datagram are the connection's, which its relays see for themselves.
void ServerConnection::endIfForged(const Error& error) {
  if (error.Message != failure::kForged || failure_) return;
  failure_ = error;
  quic_->Close(0, failure::kForged);
}

class Tuic final : public Outbound {
 public:
  Tuic(const OutboundOptions& options, Runtime& runtime, Account account, QuicSettings settings)
      : Outbound(options),
        runtime_(runtime),
        server_(*Address::From(options.Server, options.ServerPort)),
        account_(std::move(account)),
        settings_(std::move(settings)),
        connections_(account_.RequestTimeout, [this] { return open(); }) {}

  Task<Result<StreamPtr>> Dial(Address destination) override {
    auto connection = co_await connections_.Get();
    if (!connection) co_return Fail(connection.error());
    co_return co_await (*connection)->Connect(destination);
  }

  Task<Result<PacketConnPtr>> DialPackets(Address destination) override {
    auto connection = co_await connections_.Get();
    if (!connection) co_return Fail(connection.error());
    co_return (*connection)->Associate(destination);
  }

 private:
  Task<Result<std::shared_ptr<ServerConnection>>> open() {
    const auto found = co_await ResolveNetwork(runtime_, server_, Resolver::Purpose::Node);
    if (!found) co_return Fail(found.error());
    co_return co_await ServerConnection::Open(runtime_, {found->front(), server_.Port}, settings_, account_);
  }

  Runtime& runtime_;
  Address server_;
  Account account_;
  QuicSettings settings_;
  SharedConnection<ServerConnection> connections_;
};

Duration millisOr(int millis, Duration fallback) {
  return millis > 0 ? std::chrono::milliseconds(millis) : fallback;
}

}  // namespace

MadeOutbound NewTuic(const OutboundOptions& options, Runtime& runtime) {
  if (options.ServerPort < 1 || options.ServerPort > UINT16_MAX || !Address::From(options.Server, 0))
    return Fail("bad server address");
  if (!options.Detour.empty()) return Fail("a QUIC node cannot go through a detour");
  const auto uuid = ParseUuid(options.Uuid);
  if (!uuid) return Fail("bad user id");
  const TuicOptions& tuic = options.Tuic;
  if (!tuic.UdpRelayMode.empty() && tuic.UdpRelayMode != kNative && tuic.UdpRelayMode != kQuic)
    return Fail("unknown udp relay mode " + tuic.UdpRelayMode);
  if (!tuic.CongestionControl.empty() && tuic.CongestionControl != "cubic" &&
      tuic.CongestionControl != "new_reno" && tuic.CongestionControl != "bbr")
    return Fail("unknown congestion control " + tuic.CongestionControl);

  Account account{.Uuid = *uuid,
                  .Password = options.Password,
                  .StreamedPackets = tuic.UdpRelayMode == kQuic,
                  .Heartbeat = millisOr(tuic.HeartbeatMs, kHeartbeat),
                  .RequestTimeout = millisOr(tuic.RequestTimeoutMs, kRequestTimeout)};
  QuicSettings settings{.Tls = options.Tls,
                        .Datagrams = true,
                        .HandshakeTimeout = account.RequestTimeout,
                        .Congestion = tuic.CongestionControl,
                        .ZeroRtt = tuic.ZeroRtt,
                        .ReturnEarly = tuic.ZeroRtt};
  settings.Tls.Enabled = true;
  if (settings.Tls.ServerName.empty()) settings.Tls.ServerName = options.Server;
  // Servers of the protocol commonly ask for HTTP/3's name, and QUIC needs one.
  if (settings.Tls.Alpn.empty()) settings.Tls.Alpn = {"h3"};
  return std::make_unique<Tuic>(options, runtime, std::move(account), std::move(settings));
}

}  // namespace fenwa::proxy
