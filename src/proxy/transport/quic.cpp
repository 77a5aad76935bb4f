#include "proxy/transport/quic.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <deque>
#include <map>

#include <fmt/format.h>

#include "base/ip.h"
#include "platform/socket_address.h"
#include "proxy/async/event.h"
#include "proxy/async/race.h"
#include "proxy/async/task_group.h"
#include "proxy/failures.h"
#include "proxy/runtime.h"
#include "proxy/transport/dialer.h"
#include "proxy/transport/socket.h"
#include "proxy/transport/tls.h"

namespace fenwa::proxy {
namespace {

constexpr size_t kMaxPacket = NGTCP2_MAX_PMTUD_UDP_PAYLOAD_SIZE;
constexpr size_t kLargestDatagram = 65535;
// Flow-control windows: what a stream, and the whole connection, may hold of bytes that are not yet read.
// The library widens them up to the maximum when the reader keeps up.
constexpr uint64_t kStreamWindow = 1 << 20;
constexpr uint64_t kMaxStreamWindow = 8 << 20;
constexpr uint64_t kConnectionWindow = 4 << 20;
constexpr uint64_t kMaxConnectionWindow = 32 << 20;
constexpr uint64_t kUniStreamWindow = 256 << 10;
// A writer waits while its stream holds this many bytes that the server has not acknowledged.
constexpr uint64_t kUnackedLimit = 2 << 20;
constexpr size_t kDatagramsKept = 256;   // Received and not yet taken; more are dropped.
constexpr size_t kDatagramsQueued = 64;  // Waiting to be sent; likewise.
constexpr unsigned kPacketsPerWake = 64;
constexpr unsigned kPacketsPerFlush = 64;
constexpr size_t kMaskRoom = 64;
constexpr const char* kPriorities =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "%DISABLE_TLS13_COMPAT_MODE";

ngtcp2_tstamp timestamp() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void randomFill(uint8_t* into, size_t size) { gnutls_rnd(GNUTLS_RND_RANDOM, into, size); }

ngtcp2_cc_algo congestion(std::string_view name) {
  if (name == "new_reno") return NGTCP2_CC_ALGO_RENO;
  if (name == "bbr") return NGTCP2_CC_ALGO_BBR;
  return NGTCP2_CC_ALGO_CUBIC;
}

std::unexpected<Error> handshakeFailure(std::string_view cause) {
  return Fail(fmt::format("tls{}{}", failure::kHandshake, cause));
}

// One stream, shared by the connection and the `Stream` that the application holds, since either may go
// first. Bytes handed to the library stay where they are until the server has acknowledged them.
struct QuicStream {
  int64_t Id = -1;
  bool Local = true;
  bool Readable = true;
  bool Writable = true;

  Buffer Received;
  bool Finished = false;  // All that the server sends has arrived.
  std::optional<Error> ReadFailure;
  WaitList Readers;

  std::deque<Buffer> Unacked;  // From offset `Acked`.
  uint64_t Acked = 0;
  uint64_t Sent = 0;
  uint64_t Written = 0;
  bool FinQueued = false;
  bool FinSent = false;
  bool Queued = false;   // In the connection's list of streams with something to send.
  bool Blocked = false;  // By the server's flow control.
  std::optional<Error> WriteFailure;
  WaitList Writers;

  bool Gone = false;  // The library has closed the stream.
};

using StreamRef = std::shared_ptr<QuicStream>;

struct Socket {
  explicit Socket(Descriptor fd) : Fd(std::move(fd)) {}
  Descriptor Fd;
  TaskGroup Reader;  // Last, so that it ends first.
};

// What a server gave at the end of a handshake, with which the next connection to it resumes the session
// and sends early data. Each loop keeps its own, so it needs no lock.
struct Resumption {
  std::string Ticket;
  ngtcp2_transport_params Params{};
};

constexpr size_t kResumptionsKept = 64;
thread_local std::map<std::string, Resumption> resumptions;

}  // namespace

struct QuicConnection::State {
  State(Runtime& runtime, Endpoint server, QuicSettings settings)
      : Owner(runtime), Server(server), Settings(std::move(settings)) {}
  ~State();

  Result<> Start();
  Task<> Drive();
  Task<> Time();
  Task<> Read(Socket& socket);
  void HandlePacket(std::span<char> packet);
  void Flush();
  bool SendPacket(const uint8_t* packet, size_t size);
  void End(Error error, bool tellServer = true, int cause = 0);
  void Kick() { Wakeup.Set(); }
  Error LibraryFailure(int code) const;

  StreamRef Add(int64_t id, bool local, bool readable, bool writable);
  void Enqueue(const StreamRef& stream);
  size_t WriteStream(QuicStream& stream, uint8_t* packet, ngtcp2_pkt_info& info, ngtcp2_tstamp now,
                     bool& more);
  void WakeAll();
  std::string ResumptionKey() const;
  void SendEarlyStreamsAgain();
  void KeepTicket();

  Runtime& Owner;
  Endpoint Server;
  QuicSettings Settings;

  gnutls_certificate_credentials_t Credentials = nullptr;
  gnutls_session_t Tls = nullptr;
  ngtcp2_conn* Conn = nullptr;
  ngtcp2_crypto_conn_ref Ref{};
  platform::SocketAddress Local{IP(), 0};
  platform::SocketAddress Remote{IP(), 0};
  ngtcp2_path Path{};

  std::unique_ptr<Socket> Current;

  std::map<int64_t, StreamRef> Streams;
  std::deque<StreamRef> Sending;
  std::deque<StreamRef> Incoming;
  WaitList Accepting;
  WaitList OpeningBidi;
  WaitList OpeningUni;
  std::deque<Buffer> DatagramsIn;
  WaitList DatagramReaders;
  std::deque<std::string> DatagramsOut;

  Event Wakeup;
  Event Rearm;  // `Alarm` has moved.
  ngtcp2_tstamp Alarm = UINT64_MAX;
  Event HandshakeDone;
  Event Ended;
  bool Handshaken = false;
  bool Early = false;     // Early data may be sent.
  bool Ticketed = false;  // The server has sent a ticket to resume the session with.
  bool Closed = false;
  std::optional<Error> Failure;
  std::string CloseText;

  std::array<uint8_t, kLargestDatagram> ReceiveRoom{};
  std::array<uint8_t, kMaxPacket> SendRoom{};
  std::array<char, kMaxPacket + kMaskRoom> MaskRoom{};

  TaskGroup Tasks;  // Last, so that its tasks end before what they use.
};

namespace {

QuicConnection::State& stateOf(void* user) { return *static_cast<QuicConnection::State*>(user); }

QuicStream* streamOf(QuicConnection::State& state, int64_t id) {
  const auto found = state.Streams.find(id);
  return found == state.Streams.end() ? nullptr : found->second.get();
}

void wake(WaitList& list) {
  if (!list.Empty()) Loop::Current().Wake(list);
}

int onReceiveStreamData(ngtcp2_conn*, uint32_t flags, int64_t id, uint64_t, const uint8_t* data, size_t size,
                        void* user, void*) {
  auto& state = stateOf(user);
  QuicStream* stream = streamOf(state, id);
  if (!stream) return 0;
  stream->Received.Append(std::string_view(reinterpret_cast<const char*>(data), size));
  if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) stream->Finished = true;
  wake(stream->Readers);
  return 0;
}

int onAcked(ngtcp2_conn*, int64_t id, uint64_t offset, uint64_t size, void* user, void*) {
  QuicStream* stream = streamOf(stateOf(user), id);
  if (!stream) return 0;
  uint64_t acked = offset + size - stream->Acked;
  while (acked > 0 && !stream->Unacked.empty()) {
    Buffer& front = stream->Unacked.front();
    const size_t taken = std::min<uint64_t>(acked, front.Size());
    front.Consume(taken);
    stream->Acked += taken;
    acked -= taken;
    if (front.Empty()) stream->Unacked.pop_front();
  }
  wake(stream->Writers);
  return 0;
}

int onStreamOpen(ngtcp2_conn*, int64_t id, void* user) {
  auto& state = stateOf(user);
  if (ngtcp2_is_bidi_stream(id)) return 0;  // None is allowed.
  state.Incoming.push_back(state.Add(id, false, true, false));
  wake(state.Accepting);
  return 0;
}

int onStreamClose(ngtcp2_conn*, uint32_t flags, int64_t id, uint64_t, void* user, void*) {
  auto& state = stateOf(user);
  const auto found = state.Streams.find(id);
  if (found == state.Streams.end()) return 0;
  QuicStream& stream = *found->second;
  stream.Gone = true;
  if (!stream.Finished && !stream.ReadFailure && (flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET))
    stream.ReadFailure = Error{std::string(failure::kReset)};
  if (!stream.Finished && !stream.ReadFailure) stream.ReadFailure = Error{std::string(failure::kEof)};
  // The library refers to none of the bytes now.
  stream.Unacked.clear();
  if (!stream.WriteFailure && !stream.FinSent) stream.WriteFailure = Error{std::string(failure::kBrokenPipe)};
  wake(stream.Readers);
  wake(stream.Writers);
  state.Streams.erase(found);
  return 0;
}

int onStreamReset(ngtcp2_conn*, int64_t id, uint64_t, uint64_t, void* user, void*) {
  if (QuicStream* stream = streamOf(stateOf(user), id)) {
    stream->ReadFailure = Error{std::string(failure::kReset)};
    wake(stream->Readers);
  }
  return 0;
}

int onStopSending(ngtcp2_conn*, int64_t id, uint64_t, void* user, void*) {
  if (QuicStream* stream = streamOf(stateOf(user), id)) {
    stream->WriteFailure = Error{std::string(failure::kBrokenPipe)};
    wake(stream->Writers);
  }
  return 0;
}

int onExtendStreamData(ngtcp2_conn*, int64_t id, uint64_t, void* user, void*) {
  auto& state = stateOf(user);
  const auto found = state.Streams.find(id);
  if (found != state.Streams.end() && found->second->Blocked) {
    found->second->Blocked = false;
    state.Enqueue(found->second);
  }
  return 0;
}

int onExtendBidi(ngtcp2_conn*, uint64_t, void* user) {
  wake(stateOf(user).OpeningBidi);
  return 0;
}

int onExtendUni(ngtcp2_conn*, uint64_t, void* user) {
  wake(stateOf(user).OpeningUni);
  return 0;
}

int onHandshakeCompleted(ngtcp2_conn*, void* user) {
  auto& state = stateOf(user);
  state.Handshaken = true;
  // Here, before the packets that came with the handshake's end open the server's first streams.
  if (state.Early && !(gnutls_session_get_flags(state.Tls) & GNUTLS_SFLAGS_EARLY_DATA))
    state.SendEarlyStreamsAgain();
  state.HandshakeDone.Set();
  return 0;
}

int onTxKey(ngtcp2_conn*, ngtcp2_crypto_level level, void* user) {
  auto& state = stateOf(user);
  if (level == NGTCP2_CRYPTO_LEVEL_EARLY) {
    state.Early = true;
    if (state.Settings.ReturnEarly) state.HandshakeDone.Set();
  }
  return 0;
}

// The session can be kept only once the library has taken the whole ticket in.
int onTicket(gnutls_session_t session, unsigned, unsigned, unsigned, const gnutls_datum_t*) {
  static_cast<QuicConnection::State*>(
      static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session))->user_data)
      ->Ticketed = true;
  return 0;
}

int onDatagram(ngtcp2_conn*, uint32_t, const uint8_t* data, size_t size, void* user) {
  auto& state = stateOf(user);
  if (state.DatagramsIn.size() >= kDatagramsKept) return 0;
  state.DatagramsIn.emplace_back(std::string_view(reinterpret_cast<const char*>(data), size));
  wake(state.DatagramReaders);
  return 0;
}

void onRandom(uint8_t* into, size_t size, const ngtcp2_rand_ctx*) { randomFill(into, size); }

int onNewConnectionId(ngtcp2_conn*, ngtcp2_cid* id, uint8_t* token, size_t size, void*) {
  randomFill(id->data, size);
  id->datalen = size;
  randomFill(token, NGTCP2_STATELESS_RESET_TOKENLEN);
  return 0;
}

ngtcp2_conn* connOfReference(ngtcp2_crypto_conn_ref* reference) {
  return static_cast<QuicConnection::State*>(reference->user_data)->Conn;
}

// The session's own checks, for an address or a name, as the TLS of TCP nodes has them.
Result<> configureTls(gnutls_session_t session, const TlsOptions& options) {
  if (options.ServerName.empty()) return Fail("no server name");
  const auto address = IP::Parse(options.ServerName);
  if (!address && !options.NoServerName &&
      gnutls_server_name_set(session, GNUTLS_NAME_DNS, options.ServerName.data(),
                             options.ServerName.size()) != GNUTLS_E_SUCCESS) {
    return Fail("bad server name");
  }
  if (!options.Insecure) {
    if (address) {
      const auto raw = address->Bytes();
      gnutls_typed_vdata_st check{};
      check.type = GNUTLS_DT_IP_ADDRESS;
      check.data = const_cast<unsigned char*>(raw.data());
      check.size = raw.size();
      gnutls_session_set_verify_cert2(session, &check, 1, 0);
    } else {
      gnutls_session_set_verify_cert(session, options.ServerName.c_str(), 0);
    }
  }
  std::vector<gnutls_datum_t> protocols;
  for (const std::string& protocol : options.Alpn) {
    protocols.push_back({reinterpret_cast<unsigned char*>(const_cast<char*>(protocol.data())),
                         static_cast<unsigned>(protocol.size())});
  }
  if (protocols.empty()) return Fail("no ALPN protocol");
  if (gnutls_alpn_set_protocols(session, protocols.data(), protocols.size(), GNUTLS_ALPN_MANDATORY) !=
      GNUTLS_E_SUCCESS) {
    return Fail("bad ALPN list");
  }
  return {};
}

class QuicStreamHandle final : public Stream {
 public:
  QuicStreamHandle(QuicConnection::State& connection, StreamRef stream)
      : connection_(&connection), stream_(std::move(stream)) {}
  ~QuicStreamHandle() override;

  Task<Result<>> Write(std::string_view bytes) override;
  Task<Result<>> CloseWrite() override;
  void Abort() override;

  int64_t Id() const { return stream_->Id; }
  // The connection ends before its streams.
  static void Detach(QuicStreamHandle& handle) { handle.connection_ = nullptr; }

 private:
  Task<Result<Buffer>> receive() override;
  std::optional<Error> connectionFailure() const;

  QuicConnection::State* connection_;
  StreamRef stream_;
  bool aborted_ = false;
};

}  // namespace

// Handles know their connection through this list, so that it can forget them when it goes first.
namespace {
thread_local std::multimap<const QuicConnection::State*, QuicStreamHandle*> handles;
}

QuicConnection::State::~State() {
  Tasks.Cancel();
  Current.reset();
  for (auto [begin, end] = handles.equal_range(this); begin != end;) {
    QuicStreamHandle::Detach(*begin->second);
    begin = handles.erase(begin);
  }
  if (Conn) ngtcp2_conn_del(Conn);
  if (Tls) gnutls_deinit(Tls);
  if (Credentials) gnutls_certificate_free_credentials(Credentials);
}

Error QuicConnection::State::LibraryFailure(int code) const {
  if (code == NGTCP2_ERR_CRYPTO || code == NGTCP2_ERR_CALLBACK_FAILURE) {
    const int tlsError = Conn ? ngtcp2_conn_get_tls_error(Conn) : 0;
    // The library may tell only of the alert that a refused certificate made: the status tells why. It is all
    // ones before the certificate was checked.
    if (const unsigned status = gnutls_session_get_verify_cert_status(Tls);
        status != 0 && status != UINT_MAX) {
      if (status & (GNUTLS_CERT_EXPIRED | GNUTLS_CERT_NOT_ACTIVATED))
        return handshakeFailure(failure::kBadClock).error();
      gnutls_datum_t text{};
      gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0);
      std::string cause(reinterpret_cast<const char*>(text.data), text.size);
      gnutls_free(text.data);
      return handshakeFailure("bad certificate: " + cause).error();
    }
    if (tlsError != 0) return handshakeFailure(gnutls_strerror(tlsError)).error();
    if (const uint8_t alert = Conn ? ngtcp2_conn_get_tls_alert(Conn) : 0; alert != 0) {
      return handshakeFailure(gnutls_alert_get_strname(static_cast<gnutls_alert_description_t>(alert)))
          .error();
    }
  }
  if (code == NGTCP2_ERR_IDLE_CLOSE || code == NGTCP2_ERR_HANDSHAKE_TIMEOUT)
    return Error{std::string(failure::kTimeout)};
  return Error{std::string(failure::kForged), 0, {}, ngtcp2_strerror(code)};
}

Result<> QuicConnection::State::Start() {
  if (gnutls_certificate_allocate_credentials(&Credentials) != GNUTLS_E_SUCCESS) return Fail("out of memory");
  gnutls_certificate_set_x509_system_trust(Credentials);
  // A file that is missing or unreadable adds nothing, as for OpenSSL.
  for (const std::string& file : RootFiles())
    gnutls_certificate_set_x509_trust_file(Credentials, file.c_str(), GNUTLS_X509_FMT_PEM);
  for (const std::string& pem : Owner.Document.ExtraRoots) {
    const gnutls_datum_t text{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                              static_cast<unsigned>(pem.size())};
    if (gnutls_certificate_set_x509_trust_mem(Credentials, &text, GNUTLS_X509_FMT_PEM) <= 0)
      return Fail("an extra root is not a PEM certificate");
  }
  const unsigned early = Settings.ZeroRtt ? GNUTLS_ENABLE_EARLY_DATA : 0;
  if (gnutls_init(&Tls, GNUTLS_CLIENT | GNUTLS_NO_END_OF_EARLY_DATA | early) != GNUTLS_E_SUCCESS)
    return Fail("out of memory");
  const auto resumed = Settings.ZeroRtt ? resumptions.find(ResumptionKey()) : resumptions.end();
  if (resumed != resumptions.end())
    gnutls_session_set_data(Tls, resumed->second.Ticket.data(), resumed->second.Ticket.size());
  if (Settings.ZeroRtt)
    gnutls_handshake_set_hook_function(Tls, GNUTLS_HANDSHAKE_NEW_SESSION_TICKET, GNUTLS_HOOK_POST, onTicket);
  if (gnutls_priority_set_direct(Tls, kPriorities, nullptr) != GNUTLS_E_SUCCESS ||
      ngtcp2_crypto_gnutls_configure_client_session(Tls) != 0 ||
      gnutls_credentials_set(Tls, GNUTLS_CRD_CERTIFICATE, Credentials) != GNUTLS_E_SUCCESS) {
    return handshakeFailure("cannot configure the session");
  }
  if (const auto configured = configureTls(Tls, Settings.Tls); !configured)
    return handshakeFailure(configured.error().Message);
  Ref = {connOfReference, this};
  gnutls_session_set_ptr(Tls, &Ref);

  auto socket = Owner.Sockets->OpenUdp(Server);
  if (!socket) return std::unexpected(socket.error());
  Current = std::make_unique<Socket>(std::move(*socket));
#ifdef UDP_GRO
  // Packets that arrive together are read together, and cut apart here.
  const int together = 1;
  ::setsockopt(Current->Fd.Get(), IPPROTO_UDP, UDP_GRO, &together, sizeof together);
#endif

  Local = platform::SocketAddress(*IP::Parse(Server.Ip.Is4() ? "0.0.0.0" : "::"), 0);
  Remote = platform::SocketAddress(Server.Ip, Server.Port);
  Path.local = {const_cast<sockaddr*>(Local.Data()), Local.Size()};
  Path.remote = {const_cast<sockaddr*>(Remote.Data()), Remote.Size()};

  ngtcp2_callbacks callbacks{};
  callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
  callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
  callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
  callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
  callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
  callbacks.update_key = ngtcp2_crypto_update_key_cb;
  callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  callbacks.handshake_completed = onHandshakeCompleted;
  callbacks.recv_stream_data = onReceiveStreamData;
  callbacks.acked_stream_data_offset = onAcked;
  callbacks.stream_open = onStreamOpen;
  callbacks.stream_close = onStreamClose;
  callbacks.stream_reset = onStreamReset;
  callbacks.stream_stop_sending = onStopSending;
  callbacks.extend_max_stream_data = onExtendStreamData;
  callbacks.extend_max_local_streams_bidi = onExtendBidi;
  callbacks.extend_max_local_streams_uni = onExtendUni;
  callbacks.recv_datagram = onDatagram;
  callbacks.rand = onRandom;
  callbacks.get_new_connection_id = onNewConnectionId;
  callbacks.recv_tx_key = onTxKey;

  ngtcp2_settings settings;
  ngtcp2_settings_default(&settings);
  settings.initial_ts = timestamp();
  settings.cc_algo = congestion(Settings.Congestion);
  settings.max_tx_udp_payload_size = kMaxPacket - (Settings.Mask ? Settings.Mask->Overhead() : 0);
  settings.max_window = kMaxConnectionWindow;
  settings.max_stream_window = kMaxStreamWindow;
  settings.handshake_timeout = Settings.HandshakeTimeout.count();

  ngtcp2_transport_params params;
  ngtcp2_transport_params_default(&params);
  params.initial_max_stream_data_bidi_local = kStreamWindow;
  params.initial_max_stream_data_uni = kUniStreamWindow;
  params.initial_max_data = kConnectionWindow;
  params.initial_max_streams_bidi = 0;
  params.initial_max_streams_uni = Settings.IncomingUniStreams;
  params.max_idle_timeout = Settings.IdleTimeout.count();
  params.max_datagram_frame_size = Settings.Datagrams ? kLargestDatagram : 0;

  ngtcp2_cid destination;
  ngtcp2_cid source;
  destination.datalen = NGTCP2_MAX_CIDLEN;
  source.datalen = NGTCP2_MAX_CIDLEN - 2;
  randomFill(destination.data, destination.datalen);
  randomFill(source.data, source.datalen);
  if (const int made = ngtcp2_conn_client_new(&Conn, &destination, &source, &Path, NGTCP2_PROTO_VER_V1,
                                              &callbacks, &settings, &params, nullptr, this);
      made != 0) {
    Conn = nullptr;
    return Fail(ngtcp2_strerror(made));
  }
  ngtcp2_conn_set_tls_native_handle(Conn, Tls);
  if (resumed != resumptions.end())
    ngtcp2_conn_set_early_remote_transport_params(Conn, &resumed->second.Params);
  if (Settings.KeepAlive.count() > 0) ngtcp2_conn_set_keep_alive_timeout(Conn, Settings.KeepAlive.count());

  Current->Reader.Spawn(Read(*Current));
  Tasks.Spawn(Drive());
  Tasks.Spawn(Time());
  Kick();
  return {};
}

StreamRef QuicConnection::State::Add(int64_t id, bool local, bool readable, bool writable) {
  auto stream = std::make_shared<QuicStream>();
  stream->Id = id;
  stream->Local = local;
  stream->Readable = readable;
  stream->Writable = writable;
  Streams.emplace(id, stream);
  return stream;
}

// Not the port, since a node may hop between the ports of one server. Where another server answers, it only
// refuses the ticket and its early data.
std::string QuicConnection::State::ResumptionKey() const {
  std::string key = Settings.Tls.ServerName + " " + Server.Ip.String();
  for (const std::string& protocol : Settings.Tls.Alpn) key += " " + protocol;
  return key;
}

void QuicConnection::State::KeepTicket() {
  gnutls_datum_t ticket{};
  const ngtcp2_transport_params* params = ngtcp2_conn_get_remote_transport_params(Conn);
  if (!params || gnutls_session_get_data2(Tls, &ticket) != GNUTLS_E_SUCCESS) return;
  if (resumptions.size() >= kResumptionsKept) resumptions.erase(resumptions.begin());
  Resumption& kept = resumptions[ResumptionKey()];
  kept.Ticket.assign(reinterpret_cast<const char*>(ticket.data), ticket.size);
  gnutls_free(ticket.data);
  kept.Params = *params;
  // Only the limits are used again, and these point into this connection.
  kept.Params.version_info = {};
  kept.Params.version_info_present = 0;
}

// None of the early data arrived, and the library has forgotten its streams: they start again under new ids,
// with every byte that was written to them still at hand, since none was acknowledged.
void QuicConnection::State::SendEarlyStreamsAgain() {
  ngtcp2_conn_early_data_rejected(Conn);
  std::vector<StreamRef> again;
  for (auto each = Streams.begin(); each != Streams.end();) {
    if (each->second->Local) again.push_back(std::move(each->second));
    each = each->second ? std::next(each) : Streams.erase(each);
  }
  for (const StreamRef& stream : Sending) stream->Queued = false;
  Sending.clear();
  DatagramsOut.clear();
  for (const StreamRef& stream : again) {
    int64_t id = -1;
    const int opened = stream->Readable ? ngtcp2_conn_open_bidi_stream(Conn, &id, nullptr)
                                        : ngtcp2_conn_open_uni_stream(Conn, &id, nullptr);
    if (opened != 0) {
      stream->Gone = true;
      stream->ReadFailure = stream->WriteFailure = Error{std::string(failure::kReset)};
      wake(stream->Readers);
      wake(stream->Writers);
      continue;
    }
    stream->Id = id;
    stream->Sent = 0;
    stream->FinSent = false;
    stream->Blocked = false;
    Streams.emplace(id, stream);
    Enqueue(stream);
  }
}

void QuicConnection::State::Enqueue(const StreamRef& stream) {
  if (stream->Queued || stream->Gone || stream->Blocked) return;
  stream->Queued = true;
  Sending.push_back(stream);
  Kick();
}

void QuicConnection::State::WakeAll() {
  for (auto& [id, stream] : Streams) {
    wake(stream->Readers);
    wake(stream->Writers);
  }
  wake(Accepting);
  wake(OpeningBidi);
  wake(OpeningUni);
  wake(DatagramReaders);
  HandshakeDone.Set();
  Ended.Set();
}

void QuicConnection::State::End(Error error, bool tellServer, int cause) {
  if (Closed) return;
  Closed = true;
  Failure = std::move(error);
  if (tellServer && Conn && !ngtcp2_conn_is_in_draining_period(Conn) &&
      !ngtcp2_conn_is_in_closing_period(Conn)) {
    ngtcp2_connection_close_error reason;
    ngtcp2_connection_close_error_default(&reason);
    if (cause != 0) {
      ngtcp2_connection_close_error_set_transport_error_liberr(&reason, cause, nullptr, 0);
    } else {
      ngtcp2_connection_close_error_set_transport_error(&reason, NGTCP2_PROTOCOL_VIOLATION, nullptr, 0);
    }
    ngtcp2_path_storage path;
    ngtcp2_path_storage_zero(&path);
    ngtcp2_pkt_info info{};
    const auto size = ngtcp2_conn_write_connection_close(Conn, &path.path, &info, SendRoom.data(),
                                                         SendRoom.size(), &reason, timestamp());
    if (size > 0) SendPacket(SendRoom.data(), size);
  }
  // The streams' data may still be referred to by nothing now, but their tasks learn of the end.
  for (auto& [id, stream] : Streams) {
    if (!stream->ReadFailure && !stream->Finished) stream->ReadFailure = Failure;
    if (!stream->WriteFailure) stream->WriteFailure = Failure;
  }
  WakeAll();
  Kick();
}

bool QuicConnection::State::SendPacket(const uint8_t* packet, size_t size) {
  const char* wire = reinterpret_cast<const char*>(packet);
  if (Settings.Mask) {
    Settings.Mask->Mask(std::string_view(wire, size), MaskRoom.data());
    wire = MaskRoom.data();
    size += Settings.Mask->Overhead();
  }
  // Like every UDP datagram, one that finds no room is lost, and the connection recovers it.
  return ::send(Current->Fd.Get(), wire, size, 0) >= 0 || WouldBlock() || errno == ENOBUFS;
}

Task<> QuicConnection::State::Read(Socket& socket) {
  for (bool drained = true;;) {
    // Only a read that found nothing makes sure that a notice comes for the next packet.
    if (drained) {
      co_await socket.Fd.Readable();
    } else {
      co_await Yield();
    }
    drained = false;
    for (unsigned i = 0; i < kPacketsPerWake && !Closed; ++i) {
      iovec room{ReceiveRoom.data(), ReceiveRoom.size()};
      alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
      msghdr message{};
      message.msg_iov = &room;
      message.msg_iovlen = 1;
      message.msg_control = control.data();
      message.msg_controllen = control.size();
      const ssize_t count = ::recvmsg(socket.Fd.Get(), &message, 0);
      // Errors of a connected UDP socket are reports of the network's, such as an unreachable port: the
      // connection's own timers decide when it has failed.
      if (count < 0) {
        drained = errno == EAGAIN;
        break;
      }
      size_t segment = count;
#ifdef UDP_GRO
      for (cmsghdr* each = CMSG_FIRSTHDR(&message); each; each = CMSG_NXTHDR(&message, each)) {
        if (each->cmsg_level != IPPROTO_UDP || each->cmsg_type != UDP_GRO) continue;
        int size = 0;
        std::memcpy(&size, CMSG_DATA(each), sizeof size);
        if (size > 0) segment = size;
      }
#endif
      char* packets = reinterpret_cast<char*>(ReceiveRoom.data());
      for (size_t at = 0; at < size_t(count) && !Closed; at += segment)
        HandlePacket(std::span(packets + at, std::min<size_t>(segment, count - at)));
    }
    if (Closed) co_return;
    Kick();
  }
}

void QuicConnection::State::HandlePacket(std::span<char> packet) {
  if (Settings.Mask) {
    const auto unmasked = Settings.Mask->Unmask(packet);
    if (!unmasked) return;
    packet = *unmasked;
  }
  ngtcp2_pkt_info info{};
  const int read = ngtcp2_conn_read_pkt(Conn, &Path, &info, reinterpret_cast<const uint8_t*>(packet.data()),
                                        packet.size(), timestamp());
  if (std::exchange(Ticketed, false)) KeepTicket();
  if (read == 0) return;
  if (read == NGTCP2_ERR_DRAINING || read == NGTCP2_ERR_CLOSING) {
    ngtcp2_connection_close_error reason;
    ngtcp2_conn_get_connection_close_error(Conn, &reason);
    std::string text(reinterpret_cast<const char*>(reason.reason), reason.reasonlen);
    End(Error{std::string(failure::kReset),
              0,
              {},
              fmt::format("closed by the server with error {:#x}{}{}", reason.error_code,
                          text.empty() ? "" : ": ", text)},
        false);
    return;
  }
  if (read == NGTCP2_ERR_DROP_CONN) return End(Error{std::string(failure::kReset)}, false);
  // Any other error ends the connection, whether or not the library calls it fatal.
  End(LibraryFailure(read), true, read);
}

size_t QuicConnection::State::WriteStream(QuicStream& stream, uint8_t* packet, ngtcp2_pkt_info& info,
                                          ngtcp2_tstamp now, bool& more) {
  std::array<ngtcp2_vec, 16> parts;
  size_t count = 0;
  uint64_t offset = stream.Acked;
  for (const Buffer& chunk : stream.Unacked) {
    if (count == parts.size()) break;
    const uint64_t end = offset + chunk.Size();
    if (end > stream.Sent) {
      const size_t skip = stream.Sent > offset ? stream.Sent - offset : 0;
      parts[count++] = {reinterpret_cast<uint8_t*>(const_cast<char*>(chunk.View().data())) + skip,
                        chunk.Size() - skip};
    }
    offset = end;
  }
  uint64_t pending = 0;
  for (size_t i = 0; i < count; ++i) pending += parts[i].len;
  const bool fin = stream.FinQueued && !stream.FinSent && stream.Sent + pending == stream.Written;
  uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
  if (fin) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;

  ngtcp2_ssize taken = -1;
  const ngtcp2_ssize size = ngtcp2_conn_writev_stream(Conn, nullptr, &info, packet, SendRoom.size(), &taken,
                                                      flags, stream.Id, parts.data(), count, now);
  more = false;
  if (taken >= 0) {
    stream.Sent += taken;
    if (fin && stream.Sent == stream.Written) stream.FinSent = true;
  }
  const bool done = (!stream.FinQueued && stream.Sent == stream.Written) || stream.FinSent;
  if (size == NGTCP2_ERR_WRITE_MORE) {
    more = true;
    if (done) {
      stream.Queued = false;
      Sending.pop_front();
    }
    return 0;
  }
  if (size == NGTCP2_ERR_STREAM_DATA_BLOCKED || size == NGTCP2_ERR_STREAM_SHUT_WR ||
      size == NGTCP2_ERR_STREAM_NOT_FOUND) {
    stream.Blocked = size == NGTCP2_ERR_STREAM_DATA_BLOCKED;
    stream.Queued = false;
    Sending.pop_front();
    more = true;
    return 0;
  }
  if (size < 0) {
    End(LibraryFailure(static_cast<int>(size)));
    return 0;
  }
  if (size > 0 && !Sending.empty() && Sending.front().get() == &stream) {
    // The next packet is another stream's turn, so that one busy stream does not hold up the others.
    StreamRef turn = std::move(Sending.front());
    Sending.pop_front();
    if (done) {
      stream.Queued = false;
    } else {
      Sending.push_back(std::move(turn));
    }
  }
  if (taken > 0) wake(stream.Writers);
  return size;
}

void QuicConnection::State::Flush() {
  const ngtcp2_tstamp now = timestamp();
  const size_t quantum = std::max<size_t>(ngtcp2_conn_get_send_quantum(Conn), kMaxPacket);
  size_t budget =
      std::min<size_t>(kPacketsPerFlush, quantum / ngtcp2_conn_get_max_tx_udp_payload_size(Conn) + 1);
  bool paced = false;
  while (!Closed && budget > 0) {
    ngtcp2_pkt_info info{};
    uint8_t* packet = SendRoom.data();
    ngtcp2_ssize size = 0;
    bool more = false;
    if (!DatagramsOut.empty() && (Handshaken || Early)) {
      const std::string& datagram = DatagramsOut.front();
      const ngtcp2_vec part{reinterpret_cast<uint8_t*>(const_cast<char*>(datagram.data())), datagram.size()};
      int accepted = 0;
      size = ngtcp2_conn_writev_datagram(Conn, nullptr, &info, packet, SendRoom.size(), &accepted,
                                         NGTCP2_WRITE_DATAGRAM_FLAG_MORE, 0, &part, 1, now);
      if (accepted || size == NGTCP2_ERR_INVALID_ARGUMENT) DatagramsOut.pop_front();
      paced = true;
      if (size == NGTCP2_ERR_WRITE_MORE || size == NGTCP2_ERR_INVALID_ARGUMENT) continue;
      if (size < 0) return End(LibraryFailure(static_cast<int>(size)));
    } else if (!Sending.empty() && (Handshaken || Early)) {
      const StreamRef stream = Sending.front();
      const bool idle = stream->Sent == stream->Written && (!stream->FinQueued || stream->FinSent);
      if (stream->Gone || idle) {
        stream->Queued = false;
        Sending.pop_front();
        continue;
      }
      size = WriteStream(*stream, packet, info, now, more);
      paced = true;
      if (more) continue;
    } else {
      size = ngtcp2_conn_write_pkt(Conn, nullptr, &info, packet, SendRoom.size(), now);
      if (size < 0) return End(LibraryFailure(static_cast<int>(size)));
    }
    if (size <= 0) break;
    SendPacket(packet, size);
    --budget;
  }
  // Only what we send of our own is paced: a pacing instant set by acknowledgements alone would wake the loop
  // for nothing.
  if (paced) ngtcp2_conn_update_pkt_tx_time(Conn, now);
}

Task<> QuicConnection::State::Drive() {
  while (!Closed) {
    Wakeup.Reset();
    const ngtcp2_tstamp now = timestamp();
    if (ngtcp2_conn_get_expiry(Conn) <= now) {
      if (const int handled = ngtcp2_conn_handle_expiry(Conn, now); handled != 0) {
        End(LibraryFailure(handled), false);
        break;
      }
    }
    Flush();
    if (Closed) break;
    // The expiry moves with nearly every packet. Only an earlier one moves the alarm: a later one is found
    // when the alarm goes off, which costs less than a system call for each move.
    if (const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(Conn); expiry < Alarm) {
      Alarm = expiry;
      Rearm.Set();
    }
    if (Wakeup.IsSet()) continue;
    co_await Wakeup.Wait();
  }
  Rearm.Set();
}

Task<> QuicConnection::State::Time() {
  while (!Closed) {
    Rearm.Reset();
    if (Alarm == UINT64_MAX) {
      co_await Rearm.Wait();
      continue;
    }
    co_await Race(Rearm.Wait(), Sleep(Duration(std::max<int64_t>(0, int64_t(Alarm - timestamp())))));
    if (Rearm.IsSet()) continue;
    Alarm = UINT64_MAX;
    Kick();
  }
}

namespace {

QuicStreamHandle::~QuicStreamHandle() {
  if (!connection_) return;
  for (auto [begin, end] = handles.equal_range(connection_); begin != end; ++begin) {
    if (begin->second == this) {
      handles.erase(begin);
      break;
    }
  }
  QuicConnection::State& connection = *connection_;
  QuicStream& stream = *stream_;
  stream.Received = Buffer();
  if (connection.Closed || stream.Gone) return;
  if (aborted_) {
    ngtcp2_conn_shutdown_stream(connection.Conn, stream.Id, connection.Settings.AbortCode);
  } else {
    if (stream.Writable && !stream.FinQueued) {
      stream.FinQueued = true;
      connection.Enqueue(stream_);
    }
    if (stream.Readable && !stream.Finished)
      ngtcp2_conn_shutdown_stream_read(connection.Conn, stream.Id, connection.Settings.AbortCode);
  }
  if (!stream.Local) ngtcp2_conn_extend_max_streams_uni(connection.Conn, 1);
  connection.Kick();
}

std::optional<Error> QuicStreamHandle::connectionFailure() const {
  if (!connection_) return Error{"connection closed"};
  if (connection_->Closed) return connection_->Failure.value_or(Error{"connection closed"});
  return std::nullopt;
}

Task<Result<Buffer>> QuicStreamHandle::receive() {
  QuicStream& stream = *stream_;
  if (!stream.Readable) co_return Buffer();
  for (;;) {
    if (!stream.Received.Empty()) {
      Buffer taken = std::move(stream.Received);
      if (connection_ && !connection_->Closed && !stream.Gone) {
        ngtcp2_conn_extend_max_stream_offset(connection_->Conn, stream.Id, taken.Size());
        ngtcp2_conn_extend_max_offset(connection_->Conn, taken.Size());
        connection_->Kick();
      }
      co_return taken;
    }
    if (stream.Finished) co_return Buffer();
    if (stream.ReadFailure) co_return Fail(*stream.ReadFailure);
    if (const auto failed = connectionFailure()) co_return Fail(*failed);
    co_await stream.Readers.Wait();
  }
}

Task<Result<>> QuicStreamHandle::Write(std::string_view bytes) {
  QuicStream& stream = *stream_;
  if (!stream.Writable || stream.FinQueued) co_return Fail(std::string(failure::kBrokenPipe));
  while (!bytes.empty()) {
    if (stream.WriteFailure) co_return Fail(*stream.WriteFailure);
    if (const auto failed = connectionFailure()) co_return Fail(*failed);
    if (stream.Written - stream.Acked >= kUnackedLimit) {
      co_await stream.Writers.Wait();
      continue;
    }
    const size_t chunk = std::min(bytes.size(), Buffer::kReadSize);
    stream.Unacked.emplace_back(bytes.substr(0, chunk));
    stream.Written += chunk;
    bytes.remove_prefix(chunk);
    connection_->Enqueue(stream_);
  }
  co_return {};
}

Task<Result<>> QuicStreamHandle::CloseWrite() {
  QuicStream& stream = *stream_;
  if (const auto failed = connectionFailure()) co_return Fail(*failed);
  if (stream.WriteFailure) co_return Fail(*stream.WriteFailure);
  if (stream.Writable && !stream.FinQueued) {
    stream.FinQueued = true;
    connection_->Enqueue(stream_);
  }
  co_return {};
}

void QuicStreamHandle::Abort() {
  aborted_ = true;
  if (connection_ && !connection_->Closed && !stream_->Gone) {
    ngtcp2_conn_shutdown_stream(connection_->Conn, stream_->Id, connection_->Settings.AbortCode);
    connection_->Kick();
  }
}

StreamPtr newHandle(QuicConnection::State& connection, StreamRef stream) {
  auto handle = std::make_unique<QuicStreamHandle>(connection, std::move(stream));
  handles.emplace(&connection, handle.get());
  return handle;
}

}  // namespace

QuicConnection::QuicConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}

QuicConnection::~QuicConnection() {
  if (state_) Close();
}

Task<Result<std::unique_ptr<QuicConnection>>> QuicConnection::Connect(Runtime& runtime, Endpoint server,
                                                                      QuicSettings settings) {
  const Duration limit = settings.HandshakeTimeout;
  auto state = std::make_unique<State>(runtime, server, std::move(settings));
  if (const auto started = state->Start(); !started) co_return Fail(started.error());
  std::unique_ptr<QuicConnection> connection(new QuicConnection(std::move(state)));
  State& shared = *connection->state_;
  auto waited = co_await WithTimeout(limit, [](State& state) -> Task<Result<>> {
    co_await state.HandshakeDone.Wait();
    co_return {};
  }(shared));
  if (!waited) co_return Fail(waited.error());
  if (shared.Closed) co_return Fail(shared.Failure.value_or(Error{std::string(failure::kTimeout)}));
  co_return connection;
}

namespace {

// Waits while the server's limit on such streams is reached.
Task<Result<StreamPtr>> openStream(QuicConnection::State& state, bool bidirectional) {
  for (;;) {
    if (state.Closed) co_return Fail(*state.Failure);
    int64_t id = -1;
    const int opened = bidirectional ? ngtcp2_conn_open_bidi_stream(state.Conn, &id, nullptr)
                                     : ngtcp2_conn_open_uni_stream(state.Conn, &id, nullptr);
    if (opened == 0) co_return newHandle(state, state.Add(id, true, bidirectional, true));
    if (opened != NGTCP2_ERR_STREAM_ID_BLOCKED) co_return Fail(ngtcp2_strerror(opened));
    co_await (bidirectional ? state.OpeningBidi : state.OpeningUni).Wait();
  }
}

// The first of the queue, once there is one.
template <class T>
Task<Result<T>> takeFirst(QuicConnection::State& state, std::deque<T>& queue, WaitList& waiting) {
  while (queue.empty()) {
    if (state.Closed) co_return Fail(*state.Failure);
    co_await waiting.Wait();
  }
  T first = std::move(queue.front());
  queue.pop_front();
  co_return first;
}

}  // namespace

Task<Result<StreamPtr>> QuicConnection::OpenStream() { return openStream(*state_, true); }

Task<Result<StreamPtr>> QuicConnection::OpenUniStream() { return openStream(*state_, false); }

Task<Result<StreamPtr>> QuicConnection::AcceptUniStream() {
  auto stream = co_await takeFirst(*state_, state_->Incoming, state_->Accepting);
  if (!stream) co_return Fail(stream.error());
  co_return newHandle(*state_, std::move(*stream));
}

Result<> QuicConnection::SendDatagram(std::string_view datagram) {
  State& state = *state_;
  if (state.Closed) return Fail(*state.Failure);
  // Before the handshake completes, the size that the server takes is not known yet.
  if (state.Handshaken && datagram.size() > MaxDatagram()) return Fail("datagram too large");
  if (state.DatagramsOut.size() < kDatagramsQueued) {
    state.DatagramsOut.emplace_back(datagram);
    state.Kick();
  }
  return {};
}

Task<Result<Buffer>> QuicConnection::ReceiveDatagram() {
  return takeFirst(*state_, state_->DatagramsIn, state_->DatagramReaders);
}

size_t QuicConnection::MaxDatagram() const {
  const State& state = *state_;
  if (!state.Handshaken || !state.Settings.Datagrams) return 0;
  const ngtcp2_transport_params* remote = ngtcp2_conn_get_remote_transport_params(state.Conn);
  if (!remote || remote->max_datagram_frame_size == 0) return 0;
  // A DATAGRAM frame has a type and a length before its payload, and the packet a header and a tag around it.
  constexpr size_t kFrameOverhead = 1 + 8;
  constexpr size_t kPacketOverhead = 1 + NGTCP2_MAX_CIDLEN + 4 + 16;
  const size_t packet = NGTCP2_MAX_UDP_PAYLOAD_SIZE - kPacketOverhead - kFrameOverhead;
  return std::min<size_t>(packet, remote->max_datagram_frame_size - kFrameOverhead);
}

Task<Result<>> QuicConnection::WaitHandshake() {
  State& state = *state_;
  while (!state.Handshaken && !state.Closed) {
    state.HandshakeDone.Reset();
    co_await state.HandshakeDone.Wait();
  }
  if (state.Closed && !state.Handshaken) co_return Fail(*state.Failure);
  co_return {};
}

Result<std::string> QuicConnection::ExportKeyingMaterial(std::string_view label, std::string_view context,
                                                         size_t length) {
  if (!state_->Handshaken) return Fail("no keying material before the handshake completes");
  std::string material(length, '\0');
  if (gnutls_prf_rfc5705(state_->Tls, label.size(), label.data(), context.size(), context.data(), length,
                         material.data()) != GNUTLS_E_SUCCESS) {
    return Fail("no keying material");
  }
  return material;
}

void QuicConnection::Migrate(Endpoint server) {
  State& state = *state_;
  if (state.Closed) return;
  // Packets from the old port that are still on their way are dropped, and the connection recovers them.
  const platform::SocketAddress address(server.Ip, server.Port);
  if (::connect(state.Current->Fd.Get(), address.Data(), address.Size()) != 0) return;
  state.Server = server;
  state.Kick();
}

void QuicConnection::Close(uint64_t code, std::string_view reason) {
  State& state = *state_;
  if (state.Closed) return;
  if (!ngtcp2_conn_is_in_draining_period(state.Conn) && !ngtcp2_conn_is_in_closing_period(state.Conn)) {
    ngtcp2_connection_close_error error;
    ngtcp2_connection_close_error_default(&error);
    ngtcp2_connection_close_error_set_application_error(
        &error, code, reinterpret_cast<const uint8_t*>(reason.data()), reason.size());
    ngtcp2_path_storage path;
    ngtcp2_path_storage_zero(&path);
    ngtcp2_pkt_info info{};
    const auto size = ngtcp2_conn_write_connection_close(state.Conn, &path.path, &info, state.SendRoom.data(),
                                                         state.SendRoom.size(), &error, timestamp());
    if (size > 0) state.SendPacket(state.SendRoom.data(), size);
  }
  state.End(Error{"connection closed"}, false);
}

bool QuicConnection::Closed() const { return state_->Closed; }

std::optional<Error> QuicConnection::CloseReason() const { return state_->Failure; }

Task<> QuicConnection::WaitClosed() { return state_->Ended.Wait(); }

bool QuicConnection::Resumed() const { return gnutls_session_is_resumed(state_->Tls) != 0; }

bool QuicConnection::EarlyDataAccepted() const {
  return state_->Early && state_->Handshaken &&
         (gnutls_session_get_flags(state_->Tls) & GNUTLS_SFLAGS_EARLY_DATA);
}

int64_t QuicConnection::StreamId(const Stream& stream) {
  const auto* handle = dynamic_cast<const QuicStreamHandle*>(&stream);
  return handle ? handle->Id() : -1;
}

void AppendVarint(std::string& wire, uint64_t value) {
  if (value < (1u << 6)) {
    wire += static_cast<char>(value);
  } else if (value < (1u << 14)) {
    wire += static_cast<char>(0x40 | (value >> 8));
    wire += static_cast<char>(value);
  } else if (value < (1u << 30)) {
    for (int shift = 24; shift >= 0; shift -= 8)
      wire += static_cast<char>((shift == 24 ? 0x80 : 0) | (value >> shift));
  } else {
    for (int shift = 56; shift >= 0; shift -= 8)
      wire += static_cast<char>((shift == 56 ? 0xc0 : 0) | (value >> shift));
  }
}

std::optional<std::pair<uint64_t, size_t>> ReadVarint(std::string_view wire) {
  if (wire.empty()) return std::nullopt;
  const size_t size = size_t{1} << (static_cast<uint8_t>(wire[0]) >> 6);
  if (wire.size() < size) return std::nullopt;
  uint64_t value = static_cast<uint8_t>(wire[0]) & 0x3f;
  for (size_t i = 1; i < size; ++i) value = value << 8 | static_cast<uint8_t>(wire[i]);
  return std::pair(value, size);
}

}  // namespace fenwa::proxy
