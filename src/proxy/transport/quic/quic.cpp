#include "proxy/transport/quic/quic.h"

#include <algorithm>

#include "proxy/async/race.h"
#include "proxy/failures.h"
#include "proxy/transport/quic/quic_state.h"

namespace fenwa::proxy {
namespace {

// A connection is stuck once this many probe time-outs pass after a probe with nothing from the server,
// and never sooner than the least silence: a loaded server answers late, and a connection wrongly found
// stuck fails every relay on it.
constexpr int kSilentProbes = 3;
constexpr Duration kLeastSilence = 500ms;
// However short the server's idle time-out, keep-alives come no more often than this.
constexpr Duration kShortestKeepAlive = 100ms;

// How long after a probe the server's silence shows the connection stuck.
ngtcp2_duration silenceLimit(const QuicConnection::State& state) {
  return std::max<ngtcp2_duration>(kSilentProbes * ngtcp2_conn_get_pto(state.Conn), kLeastSilence.count());
}

bool silent(const QuicConnection::State& state) {
  if (state.Closed || state.Probed == 0 || state.Heard >= state.Probed) return false;
  return quic::Timestamp() - state.Probed >= silenceLimit(state);
}

// Closes the connection once the probe sent at `probed` has gone unanswered too long, so that every stream
// and dial that waits on it fails now rather than at the idle time-out. A later probe takes the watch over.
Task<> closeIfUnanswered(QuicConnection::State& state, ngtcp2_tstamp probed) {
  while (!state.Closed && state.Probed == probed && state.Heard < probed) {
    if (silent(state)) {
      co_return state.Close(Error{std::string(failure::kTimeout), 0, {}, "the server stopped answering"});
    }
    const ngtcp2_tstamp due = probed + silenceLimit(state);
    co_await Sleep(Duration(due - std::min(due, quic::Timestamp())));
  }
}

ngtcp2_cc_algo congestion(std::string_view name) {
  if (name == "new_reno") return NGTCP2_CC_ALGO_RENO;
  if (name == "bbr") return NGTCP2_CC_ALGO_BBR;
  return NGTCP2_CC_ALGO_CUBIC;
}

// RFC 9000, 10.1: each end's max_idle_timeout, of which the shorter one holds; 0 is none.
Duration idleInForce(const QuicConnection::State& state) {
  Duration idle = state.Settings.IdleTimeout;
  const ngtcp2_transport_params* remote =
      state.Conn ? ngtcp2_conn_get_remote_transport_params(state.Conn) : nullptr;
  if (remote && remote->max_idle_timeout > 0 &&
      (idle.count() == 0 || Duration(remote->max_idle_timeout) < idle))
    idle = Duration(remote->max_idle_timeout);
  return idle;
}

// A third of the idle time-out in force leaves room for a lost PING and its repeat; with none, `most`.
Duration quietWithin(const QuicConnection::State& state, Duration most) {
  const Duration idle = idleInForce(state);
  return std::max(kShortestKeepAlive, idle.count() > 0 ? std::min(most, idle / 3) : most);
}

}  // namespace

ngtcp2_connection_close_error quic::TransportClose(int libraryError) {
  ngtcp2_connection_close_error notice;
  ngtcp2_connection_close_error_default(&notice);
  if (libraryError != 0) {
    ngtcp2_connection_close_error_set_transport_error_liberr(&notice, libraryError, nullptr, 0);
  } else {
    ngtcp2_connection_close_error_set_transport_error(&notice, NGTCP2_PROTOCOL_VIOLATION, nullptr, 0);
  }
  return notice;
}

ngtcp2_connection_close_error quic::ApplicationClose(uint64_t code, std::string_view reason) {
  ngtcp2_connection_close_error notice;
  ngtcp2_connection_close_error_default(&notice);
  ngtcp2_connection_close_error_set_application_error(
      &notice, code, reinterpret_cast<const uint8_t*>(reason.data()), reason.size());
  return notice;
}

QuicConnection::State::~State() {
  Tasks.Cancel();
  Current.reset();
  quic::DetachHandles(*this);
  if (Conn) ngtcp2_conn_del(Conn);
  if (Tls) gnutls_deinit(Tls);
}

Result<> QuicConnection::State::Start() {
  if (const auto tls = StartTls(); !tls) return tls;
  if (const auto socket = OpenSocket(); !socket) return socket;

  ngtcp2_settings settings;
  ngtcp2_settings_default(&settings);
  settings.initial_ts = quic::Timestamp();
  settings.cc_algo = congestion(Settings.Congestion);
  settings.max_tx_udp_payload_size = quic::kMaxPacket - (Settings.Mask ? Settings.Mask->Overhead() : 0);
  settings.max_window = quic::kMaxConnectionWindow;
  settings.handshake_timeout = Settings.HandshakeTimeout.count();

  ngtcp2_transport_params params;
  ngtcp2_transport_params_default(&params);
  params.initial_max_stream_data_bidi_local = quic::kStreamWindow;
  params.initial_max_stream_data_uni = quic::kUniStreamWindow;
  params.initial_max_data = quic::kConnectionWindow;
  params.initial_max_streams_bidi = 0;
  params.initial_max_streams_uni = Settings.IncomingUniStreams;
  params.max_idle_timeout = Settings.IdleTimeout.count();
  params.max_datagram_frame_size = Settings.Datagrams ? quic::kLargestDatagram : 0;

  ngtcp2_cid destination;
  ngtcp2_cid source;
  destination.datalen = NGTCP2_MAX_CIDLEN;
  source.datalen = NGTCP2_MAX_CIDLEN - 2;
  quic::RandomFill(destination.data, destination.datalen);
  quic::RandomFill(source.data, source.datalen);
  if (const int made = ngtcp2_conn_client_new(&Conn, &destination, &source, &Path, NGTCP2_PROTO_VER_V1,
                                              &quic::Callbacks(), &settings, &params, nullptr, this);
      made != 0) {
    Conn = nullptr;
    return Fail(ngtcp2_strerror(made));
  }
  ngtcp2_conn_set_tls_native_handle(Conn, Tls);
  if (Resuming) ngtcp2_conn_set_early_remote_transport_params(Conn, &Resuming->Params);
  ApplyIdleTimeout();

  Current->Reader.Spawn(Read(*Current));
  Tasks.Spawn(Drive());
  Tasks.Spawn(Time());
  Kick();
  return {};
}

void QuicConnection::State::ApplyIdleTimeout() {
  if (Settings.KeepAlive.count() <= 0) return;
  KeepAlive = quietWithin(*this, Settings.KeepAlive).count();
  ngtcp2_conn_set_keep_alive_timeout(Conn, KeepAlive);
}

void QuicConnection::State::WakeAll() {
  for (auto& [id, stream] : Streams) {
    quic::Wake(stream->Readers);
    quic::Wake(stream->Writers);
  }
  quic::Wake(Accepting);
  quic::Wake(OpeningBidi);
  quic::Wake(OpeningUni);
  quic::Wake(DatagramReaders);
  quic::Wake(Writers);
  quic::Wake(TicketWaiters);
  HandshakeDone.Set();
  WhenClosed.Set();
}

void QuicConnection::State::Close(Error reason, std::optional<ngtcp2_connection_close_error> notice) {
  if (Closed) return;
  Closed = true;
  CloseReason = std::move(reason);
  if (notice && Conn && !ngtcp2_conn_is_in_draining_period(Conn) && !ngtcp2_conn_is_in_closing_period(Conn)) {
    ngtcp2_path_storage path;
    ngtcp2_path_storage_zero(&path);
    ngtcp2_pkt_info info{};
    const auto size = ngtcp2_conn_write_connection_close(Conn, &path.path, &info, SendRoom.data(),
                                                         SendRoom.size(), &*notice, quic::Timestamp());
    if (size > 0) SendPacket(SendRoom.data(), size);
  }
  // The streams' data may still be referred to by nothing now, but their tasks learn of the end.
  for (auto& [id, stream] : Streams) {
    if (!stream->ReadFailure && !stream->FinReceived) stream->ReadFailure = CloseReason;
    if (!stream->WriteFailure) stream->WriteFailure = CloseReason;
  }
  WakeAll();
  Kick();
}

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
  if (shared.Closed) co_return Fail(shared.CloseReason.value_or(Error{std::string(failure::kTimeout)}));
  co_return connection;
}

Result<> QuicConnection::SendDatagram(std::string_view datagram) {
  State& state = *state_;
  if (state.Closed) return Fail(*state.CloseReason);
  // Before the handshake completes, the size that the server takes is not known yet.
  if (state.Handshaken && datagram.size() > MaxDatagram()) return Fail("datagram too large");
  if (state.DatagramsOut.size() < quic::kDatagramsQueued) {
    state.DatagramsOut.emplace_back(datagram);
    state.Kick();
  }
  return {};
}

Task<Result<Buffer>> QuicConnection::ReceiveDatagram() {
  return quic::TakeFirst(*state_, state_->DatagramsIn, state_->DatagramReaders);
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
  if (state.Closed && !state.Handshaken) co_return Fail(*state.CloseReason);
  co_return {};
}

uint64_t QuicConnection::StreamsLeft() const {
  return state_->Closed ? 0 : ngtcp2_conn_get_streams_bidi_left(state_->Conn);
}

size_t QuicConnection::OpenStreams() const {
  return std::ranges::count_if(state_->Streams, [](const auto& each) {
    const quic::StreamState& stream = *each.second;
    return stream.Local && stream.FromServer && !stream.Closed && !stream.Abandoned;
  });
}

bool QuicConnection::Crowded() const {
  const State& state = *state_;
  return !state.Closed && state.Lent() + quic::kStreamWindow > quic::kUnreadAllowance;
}

Duration QuicConnection::QuietWithin(Duration most) const { return quietWithin(*state_, most); }

void QuicConnection::Probe() {
  State& state = *state_;
  if (state.Closed || !state.Handshaken || state.Probed > state.Heard) return;
  const ngtcp2_tstamp now = quic::Timestamp();
  state.Probed = now;
  // The library has no call that sends a PING, but it sends one when its keep-alive is due: made due at
  // once, it goes out with this flush, and the keep-alive is put back.
  ngtcp2_conn_set_keep_alive_timeout(state.Conn, 1);
  if (ngtcp2_conn_get_expiry(state.Conn) <= now) {
    if (const int handled = ngtcp2_conn_handle_expiry(state.Conn, now); handled != 0)
      return state.Close(state.LibraryFailure(handled));
  }
  state.Flush();
  if (state.Closed) return;
  ngtcp2_conn_set_keep_alive_timeout(state.Conn, state.KeepAlive);
  state.Kick();
  state.Tasks.Spawn(closeIfUnanswered(state, now));
}

bool QuicConnection::Silent() const { return silent(*state_); }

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

void QuicConnection::Close(uint64_t code, std::string_view reason) {
  state_->Close(Error{"connection closed"}, quic::ApplicationClose(code, reason));
}

bool QuicConnection::Closed() const { return state_->Closed; }

std::optional<Error> QuicConnection::CloseReason() const { return state_->CloseReason; }

Task<> QuicConnection::WaitClosed() { return state_->WhenClosed.Wait(); }

bool QuicConnection::Resumed() const { return gnutls_session_is_resumed(state_->Tls) != 0; }

Task<Result<>> QuicConnection::WaitTicket() {
  State& state = *state_;
  while (!state.TicketKept) {
    if (state.Closed) co_return Fail(*state.CloseReason);
    co_await state.TicketWaiters.Wait();
  }
  co_return {};
}

bool QuicConnection::EarlyDataAccepted() const {
  return state_->Early && state_->Handshaken &&
         (gnutls_session_get_flags(state_->Tls) & GNUTLS_SFLAGS_EARLY_DATA);
}

}  // namespace fenwa::proxy
