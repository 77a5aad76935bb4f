#include "proxy/failures.h"
#include "proxy/transport/quic/quic_state.h"

// What the library calls as it reads packets and keeps time, in the terms of the connection's state.
namespace fenwa::proxy::quic {
namespace {

int onReceiveStreamData(ngtcp2_conn*, uint32_t flags, int64_t id, uint64_t, const uint8_t* data, size_t size,
                        void* user, void*) {
  auto& state = StateOf(user);
  StreamState* stream = FindStream(state, id);
  if (!stream || stream->Abandoned) {
    state.Discard(size);
    return 0;
  }
  stream->Received.Append(std::string_view(reinterpret_cast<const char*>(data), size));
  state.HoldUnread(size);
  if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) stream->FinReceived = true;
  Wake(stream->Readers);
  return 0;
}

int onAcked(ngtcp2_conn*, int64_t id, uint64_t offset, uint64_t size, void* user, void*) {
  auto& state = StateOf(user);
  if (StreamState* stream = FindStream(state, id)) state.Acknowledge(*stream, offset + size - stream->Acked);
  return 0;
}

int onStreamOpen(ngtcp2_conn*, int64_t id, void* user) {
  auto& state = StateOf(user);
  if (ngtcp2_is_bidi_stream(id)) return 0;  // None is allowed.
  state.Incoming.push_back(state.AddStream(id, false, true, false));
  Wake(state.Accepting);
  return 0;
}

int onStreamClose(ngtcp2_conn*, uint32_t flags, int64_t id, uint64_t, void* user, void*) {
  auto& state = StateOf(user);
  const auto found = state.Streams.find(id);
  if (found == state.Streams.end()) return 0;
  StreamState& stream = *found->second;
  stream.Closed = true;
  if (!stream.FinReceived && !stream.ReadFailure && (flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET))
    stream.ReadFailure = Error{std::string(failure::kReset)};
  if (!stream.FinReceived && !stream.ReadFailure) stream.ReadFailure = Error{std::string(failure::kEof)};
  state.ForgetUnacked(stream);
  if (!stream.WriteFailure && !stream.FinSent) stream.WriteFailure = Error{std::string(failure::kBrokenPipe)};
  Wake(stream.Readers);
  Wake(stream.Writers);
  state.Streams.erase(found);
  return 0;
}

int onStreamReset(ngtcp2_conn*, int64_t id, uint64_t, uint64_t, void* user, void*) {
  if (StreamState* stream = FindStream(StateOf(user), id)) {
    stream->ReadFailure = Error{std::string(failure::kReset)};
    Wake(stream->Readers);
  }
  return 0;
}

int onStopSending(ngtcp2_conn*, int64_t id, uint64_t, void* user, void*) {
  if (StreamState* stream = FindStream(StateOf(user), id)) {
    stream->WriteFailure = Error{std::string(failure::kBrokenPipe)};
    Wake(stream->Writers);
  }
  return 0;
}

int onExtendStreamData(ngtcp2_conn*, int64_t id, uint64_t, void* user, void*) {
  auto& state = StateOf(user);
  const auto found = state.Streams.find(id);
  if (found != state.Streams.end() && found->second->Blocked) {
    found->second->Blocked = false;
    state.Enqueue(found->second);
  }
  return 0;
}

int onExtendBidi(ngtcp2_conn*, uint64_t, void* user) {
  Wake(StateOf(user).OpeningBidi);
  return 0;
}

int onExtendUni(ngtcp2_conn*, uint64_t, void* user) {
  Wake(StateOf(user).OpeningUni);
  return 0;
}

int onHandshakeCompleted(ngtcp2_conn*, void* user) {
  auto& state = StateOf(user);
  state.Handshaken = true;
  state.ApplyIdleTimeout();
  // Here, before the packets that came with the handshake's end open the server's first streams.
  if (state.Early && !(gnutls_session_get_flags(state.Tls) & GNUTLS_SFLAGS_EARLY_DATA))
    state.SendEarlyStreamsAgain();
  state.HandshakeDone.Set();
  return 0;
}

int onTxKey(ngtcp2_conn*, ngtcp2_crypto_level level, void* user) {
  auto& state = StateOf(user);
  if (level == NGTCP2_CRYPTO_LEVEL_EARLY) {
    state.Early = true;
    if (state.Settings.ReturnEarly) state.HandshakeDone.Set();
  }
  return 0;
}

int onDatagram(ngtcp2_conn*, uint32_t, const uint8_t* data, size_t size, void* user) {
  auto& state = StateOf(user);
  if (state.DatagramsIn.size() >= kDatagramsKept) return 0;
  state.DatagramsIn.emplace_back(std::string_view(reinterpret_cast<const char*>(data), size));
  Wake(state.DatagramReaders);
  return 0;
}

void onRandom(uint8_t* into, size_t size, const ngtcp2_rand_ctx*) { RandomFill(into, size); }

int onNewConnectionId(ngtcp2_conn*, ngtcp2_cid* id, uint8_t* token, size_t size, void*) {
  RandomFill(id->data, size);
  id->datalen = size;
  RandomFill(token, NGTCP2_STATELESS_RESET_TOKENLEN);
  return 0;
}

ngtcp2_callbacks makeCallbacks() {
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
  return callbacks;
}

}  // namespace

const ngtcp2_callbacks& Callbacks() {
  static const ngtcp2_callbacks callbacks = makeCallbacks();
  return callbacks;
}

}  // namespace fenwa::proxy::quic
