/*
 * Carries bytes between the Stream interface and ngtcp2 and keeps the flow-control accounts of
 * both directions. Written bytes wait in the stream's state and count against a stream and a
 * connection limit until Acknowledge or ForgetUnacked takes them off and wakes the writers.
 * Received bytes count as Unread until a handle takes or drops them, which lets credit go back to
 * the server. Handles and their connection point at each other, so DetachHandles has to run before
 * the connection's state goes while handles remain.
 */
#include <algorithm>
#include <utility>

#include "proxy/failures.h"
#include "proxy/transport/quic/quic_state.h"

namespace fenwa::proxy {
namespace quic {
namespace {

class StreamHandle final : public Stream {
 public:
  StreamHandle(QuicConnection::State& connection, StreamRef stream);
  ~StreamHandle() override;

  Task<Result<>> Write(std::string_view bytes) override;
  Task<Result<>> CloseWrite() override;
  void Abort() override;

  int64_t Id() const { return stream_->Id; }
  // The connection ends before its streams.
  void Detach() { connection_ = nullptr; }

 private:
  Task<Result<Buffer>> receive(size_t most) override;
  std::optional<Error> connectionFailure() const;

  // Null after Detach; the stream's state lives on, so bytes already received can still be read.
  QuicConnection::State* connection_;
  StreamRef stream_;
  size_t place_;  // In the connection's list of handles.
  // Makes the destructor reset the stream instead of finishing its write side.
  bool aborted_ = false;
};

// A connection lists its handles itself, so that it can forget them when it goes first, also off a loop and
// while a loop frees what it holds.
StreamHandle::StreamHandle(QuicConnection::State& connection, StreamRef stream)
    : connection_(&connection), stream_(std::move(stream)), place_(connection.Handles.size()) {
  connection.Handles.push_back(this);
}

StreamHandle::~StreamHandle() {
  if (!connection_) return;
  QuicConnection::State& connection = *connection_;
  std::vector<Stream*>& handles = connection.Handles;
  // The last handle takes the freed place: with A, B, C, dropping A leaves C, B. If this is the
  // last one, it is assigned to itself and then popped.
  handles[place_] = handles.back();
  static_cast<StreamHandle*>(handles[place_])->place_ = place_;
  handles.pop_back();
  StreamState& stream = *stream_;
  stream.Abandoned = true;
  // Comes before the check for closing, so that the connection's count stays right for a closed
  // stream too.
  connection.ReleaseUnread(std::exchange(stream.Received, Buffer()).Size());
  if (connection.Closed || stream.Closed) return;
  if (aborted_) {
    ngtcp2_conn_shutdown_stream(connection.Conn, stream.Id, connection.Settings.AbortCode);
  } else {
    // The end is queued behind the bytes already written; only the reading side is cut short.
    if (stream.ToServer && !stream.FinQueued) {
      stream.FinQueued = true;
      connection.Enqueue(stream_);
    }
    if (stream.FromServer && !stream.FinReceived)
      ngtcp2_conn_shutdown_stream_read(connection.Conn, stream.Id, connection.Settings.AbortCode);
  }
  if (!stream.Local) ngtcp2_conn_extend_max_streams_uni(connection.Conn, 1);
  connection.Kick();
}

std::optional<Error> StreamHandle::connectionFailure() const {
  if (!connection_) return Error{"connection closed"};
  if (connection_->Closed) return connection_->CloseReason.value_or(Error{"connection closed"});
  return std::nullopt;
}

// No more than the caller can pass on, as a socket reads, so that what its writer has no room for stays in
// the stream's window rather than being replaced by more.
Task<Result<Buffer>> StreamHandle::receive(size_t most) {
  StreamState& stream = *stream_;
  if (!stream.FromServer) co_return Buffer();
  for (;;) {
    // Buffered bytes go before the end or a failure, so what arrived ahead of a close is still
    // delivered.
    if (!stream.Received.Empty()) {
      // An empty buffer tells the caller of the end, so a small `most`, even zero, is raised.
      const size_t bound = std::max(most, Buffer::kSmallRead);
      Buffer taken;
      if (stream.Received.Size() <= bound) {
        taken = std::move(stream.Received);
      } else {
        taken.Append(stream.Received.View().substr(0, bound));
        stream.Received.Consume(bound);
      }
      // Passes the caller's own `most`, not the raised bound, since Consumed judges by it whether
      // the writer is short of room.
      if (connection_) connection_->Consumed(stream, taken.Size(), most);
      co_return taken;
    }
    if (stream.FinReceived) co_return Buffer();
    if (stream.ReadFailure) co_return Fail(*stream.ReadFailure);
    if (const auto failed = connectionFailure()) co_return Fail(*failed);
    co_await stream.Readers.Wait();
  }
}

// Returns once everything is queued, not when it is sent or acknowledged. The memory behind
// `bytes` must stay valid until then, as the rest is read after each wait.
Task<Result<>> StreamHandle::Write(std::string_view bytes) {
  StreamState& stream = *stream_;
  if (!stream.ToServer || stream.FinQueued) co_return Fail(std::string(failure::kBrokenPipe));
  while (!bytes.empty()) {
    if (stream.WriteFailure) co_return Fail(*stream.WriteFailure);
    if (const auto failed = connectionFailure()) co_return Fail(*failed);
    // Checked before a chunk is added, so the total can pass the limit by less than one chunk.
    // After a wait the failure checks run again.
    if (stream.Written - stream.Acked >= kUnackedLimit) {
      co_await stream.Writers.Wait();
      continue;
    }
    if (connection_->Unacked >= kConnectionUnackedLimit) {
      co_await connection_->Writers.Wait();
      continue;
    }
    const size_t chunk = std::min(bytes.size(), Buffer::kReadSize);
    // ngtcp2 does not copy stream data, so it is held here until acknowledged.
    stream.Unacked.emplace_back(bytes.substr(0, chunk));
    stream.Written += chunk;
    connection_->Unacked += chunk;
    bytes.remove_prefix(chunk);
    connection_->Enqueue(stream_);
  }
  co_return {};
}

Task<Result<>> StreamHandle::CloseWrite() {
  StreamState& stream = *stream_;
  if (const auto failed = connectionFailure()) co_return Fail(*failed);
  if (stream.WriteFailure) co_return Fail(*stream.WriteFailure);
  if (stream.ToServer && !stream.FinQueued) {
    stream.FinQueued = true;
    connection_->Enqueue(stream_);
  }
  co_return {};
}

void StreamHandle::Abort() {
  aborted_ = true;
  // Nothing more is read of a stream that is reset: a read that waits ends now, not when the server agrees.
  StreamState& stream = *stream_;
  if (!stream.FinReceived && !stream.ReadFailure) {
    stream.ReadFailure = Error{"stream aborted"};
    Wake(stream.Readers);
  }
  if (connection_ && !connection_->Closed && !stream.Closed) {
    ngtcp2_conn_shutdown_stream(connection_->Conn, stream.Id, connection_->Settings.AbortCode);
    connection_->Kick();
  }
}

// Waits while the server's limit on such streams is reached.
Task<Result<StreamPtr>> openStream(QuicConnection::State& state, bool bidirectional) {
  for (;;) {
    if (state.Closed) co_return Fail(*state.CloseReason);
    int64_t id = -1;
    const int opened = state.OpenLibraryStream(bidirectional, id);
    if (opened == 0) co_return NewHandle(state, state.AddStream(id, true, bidirectional, true));
    if (opened != NGTCP2_ERR_STREAM_ID_BLOCKED) co_return Fail(ngtcp2_strerror(opened));
    // The server limits each kind separately, so each has its own waiters. Waking promises
    // nothing: the loop tries again.
    co_await (bidirectional ? state.OpeningBidi : state.OpeningUni).Wait();
  }
}

}  // namespace

// Null for an unknown id. The pointer does not keep the stream alive.
StreamState* FindStream(QuicConnection::State& state, int64_t id) {
  const auto found = state.Streams.find(id);
  return found == state.Streams.end() ? nullptr : found->second.get();
}

StreamPtr NewHandle(QuicConnection::State& connection, StreamRef stream) {
  return std::make_unique<StreamHandle>(connection, std::move(stream));
}

// The cast relies on the list holding nothing but StreamHandle objects. The list stays as it is,
// since a detached handle's destructor does not touch it.
void DetachHandles(const QuicConnection::State& connection) {
  for (Stream* handle : connection.Handles) static_cast<StreamHandle*>(handle)->Detach();
}

}  // namespace quic

quic::StreamRef QuicConnection::State::AddStream(int64_t id, bool local, bool fromServer, bool toServer) {
  auto stream = std::make_shared<quic::StreamState>();
  stream->Id = id;
  stream->Local = local;
  stream->FromServer = fromServer;
  stream->ToServer = toServer;
  if (!local) stream->Window = quic::kUniStreamWindow;
  Streams.emplace(id, stream);
  return stream;
}

int QuicConnection::State::OpenLibraryStream(bool bidirectional, int64_t& id) {
  return bidirectional ? ngtcp2_conn_open_bidi_stream(Conn, &id, nullptr)
                       : ngtcp2_conn_open_uni_stream(Conn, &id, nullptr);
}

// Unread counts bytes that wait for a reader; Owed counts connection credit not yet given back.
void QuicConnection::State::HoldUnread(size_t size) {
  Unread += size;
  Owed += size;
  ReturnCredit();
}

void QuicConnection::State::ReleaseUnread(size_t size) {
  Unread -= size;
  ReturnCredit();
}

void QuicConnection::State::Consumed(quic::StreamState& stream, size_t size, size_t room) {
  uint64_t credit = size;
  if (room < Buffer::kSmallRead) {
    // The reader's writer is short of room: the window shrinks by what was read, so that a download whose
    // application stops holds little more than the first window once the system's buffers are full.
    const uint64_t shrunk = std::min<uint64_t>(size, stream.Window - quic::kStreamWindow);
    // With a window 30 above kStreamWindow and 50 bytes read, 30 are withheld and 20 credited,
    // which brings the window down to kStreamWindow.
    credit -= shrunk;
    stream.Window -= shrunk;
    stream.Pace = 0;
    stream.PaceStart = 0;
  } else {
    const ngtcp2_tstamp now = quic::Timestamp();
    if (stream.PaceStart == 0) stream.PaceStart = now;
    stream.Pace += size;
    // Half a window read within two round trips suggests that the window limits the speed, so it
    // doubles, up to kMaxStreamWindow. Fast or slow, a new measurement then starts.
    if (stream.Pace >= stream.Window / 2) {
      ngtcp2_conn_stat stat;
      ngtcp2_conn_get_conn_stat(Conn, &stat);
      const uint64_t grown = std::min(stream.Window, quic::kMaxStreamWindow - stream.Window);
      if (now - stream.PaceStart < 2 * stat.smoothed_rtt) {
        credit += grown;
        stream.Window += grown;
      }
      stream.PaceStart = now;
      stream.Pace = 0;
    }
  }
  if (credit > 0 && !Closed && !stream.Closed) {
    ngtcp2_conn_extend_max_stream_offset(Conn, stream.Id, credit);
    Kick();
  }
  // The connection's share comes back also once the library has forgotten the stream.
  ReleaseUnread(size);
}

// Adds to the unread bytes what the server may still send on streams at least half full: with a
// window of 100, 60 received bytes add 40, while 40 add nothing.
uint64_t QuicConnection::State::Lent() const {
  uint64_t lent = Unread;
  for (const auto& [id, stream] : Streams) {
    if (stream->FromServer && !stream->FinReceived && stream->Received.Size() >= stream->Window / 2)
      lent += stream->Window - std::min<uint64_t>(stream->Window, stream->Received.Size());
  }
  return lent;
}

// For bytes that are not held for a reader: they are owed back but never enter Unread.
void QuicConnection::State::Discard(size_t size) {
  Owed += size;
  ReturnCredit();
}

// Holds back credit only for unread bytes beyond the allowance. Were the allowance 100, with
// Unread at 130 and Owed at 50, 20 would be granted and 30 stay owed.
void QuicConnection::State::ReturnCredit() {
  const uint64_t kept = Unread > quic::kUnreadAllowance ? Unread - quic::kUnreadAllowance : 0;
  if (Owed <= kept || Closed) return;
  ngtcp2_conn_extend_max_offset(Conn, Owed - kept);
  Owed = kept;
  Kick();
}

// An acknowledgement may span buffers: 15 bytes against buffers of 10 and 20 remove the first and
// leave 15 in the second. After ForgetUnacked the list is empty, so a late one subtracts nothing.
void QuicConnection::State::Acknowledge(quic::StreamState& stream, uint64_t size) {
  while (size > 0 && !stream.Unacked.empty()) {
    Buffer& front = stream.Unacked.front();
    const size_t taken = std::min<uint64_t>(size, front.Size());
    front.Consume(taken);
    stream.Acked += taken;
    Unacked -= taken;
    size -= taken;
    if (front.Empty()) stream.Unacked.pop_front();
  }
  quic::Wake(stream.Writers);
  quic::Wake(Writers);
}

void QuicConnection::State::ForgetUnacked(quic::StreamState& stream) {
  Unacked -= stream.Written - stream.Acked;
  stream.Unacked.clear();
  // Makes a second call subtract nothing from the connection's total.
  stream.Acked = stream.Written;
  quic::Wake(Writers);
}

void QuicConnection::State::Enqueue(const quic::StreamRef& stream) {
  // Queued keeps a stream from standing in Sending twice.
  if (stream->Queued || stream->Closed || stream->Blocked) return;
  stream->Queued = true;
  Sending.push_back(stream);
  Kick();
}

Task<Result<StreamPtr>> QuicConnection::OpenStream() { return quic::openStream(*state_, true); }

Task<Result<StreamPtr>> QuicConnection::OpenUniStream() { return quic::openStream(*state_, false); }

Task<Result<StreamPtr>> QuicConnection::AcceptUniStream() {
  auto stream = co_await quic::TakeFirst(*state_, state_->Incoming, state_->Accepting);
  if (!stream) co_return Fail(stream.error());
  co_return quic::NewHandle(*state_, std::move(*stream));
}

// Gives -1, which is no valid stream id, for a Stream of another kind.
int64_t QuicConnection::StreamId(const Stream& stream) {
  const auto* handle = dynamic_cast<const quic::StreamHandle*>(&stream);
  return handle ? handle->Id() : -1;
}

}  // namespace fenwa::proxy
