#pragma once

// What a QUIC connection is made of, shared by the files of the adapter alone: nothing outside this folder
// sees the libraries' types.

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/ip.h"
#include "platform/socket_address.h"
#include "proxy/async/event.h"
#include "proxy/async/task_group.h"
#include "proxy/transport/quic/quic.h"
#include "proxy/transport/socket.h"

namespace fenwa::proxy::quic {

inline constexpr size_t kMaxPacket = NGTCP2_MAX_PMTUD_UDP_PAYLOAD_SIZE;
inline constexpr size_t kLargestDatagram = 65535;
// Flow-control windows: what a stream, and the whole connection, may hold of bytes that are not yet read.
// The library widens the connection's up to the maximum when the reader keeps up. A stream's starts small and
// follows its reader: it doubles when half of it was read within two round trips, so that the window and not
// the reader held the stream back, and it shrinks back towards the first one while the writer that the reader
// passes the bytes to is short of room. A download whose application stops reading holds little once the
// system's buffers have taken their fill.
inline constexpr uint64_t kStreamWindow = 64 << 10;
inline constexpr uint64_t kMaxStreamWindow = 8 << 20;
inline constexpr uint64_t kConnectionWindow = 4 << 20;
inline constexpr uint64_t kMaxConnectionWindow = 32 << 20;
inline constexpr uint64_t kUniStreamWindow = 256 << 10;
// Bytes that the streams hold unread give their share of the connection's window back as they arrive, up to
// this many in all, so that streams whose readers are slow, each within its own window, do not hold back the
// others; beyond it their share comes back as they are read. What a connection holds stays bounded by this
// and its window. A connection whose streams that fall behind could take so much of it that a new stream
// might find no credit is crowded: new streams go on another connection.
inline constexpr uint64_t kUnreadAllowance = 16 << 20;
// A writer waits while its stream, or the whole connection, holds this many bytes that the server has not
// acknowledged.
inline constexpr uint64_t kUnackedLimit = 2 << 20;
inline constexpr uint64_t kConnectionUnackedLimit = 16 << 20;
inline constexpr size_t kDatagramsKept = 256;   // Received and not yet taken; more are dropped.
inline constexpr size_t kDatagramsQueued = 64;  // Waiting to be sent; likewise.
inline constexpr unsigned kPacketsPerFlush = 64;
inline constexpr size_t kMaskRoom = 64;

inline ngtcp2_tstamp Timestamp() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void RandomFill(uint8_t* into, size_t size);

inline void Wake(WaitList& list) {
  if (!list.Empty()) Loop::Current().Wake(list);
}

// One stream, shared by the connection and the `Stream` that the application holds, since either may go
// first. Bytes handed to the library stay where they are until the server has acknowledged them.
struct StreamState {
  int64_t Id = -1;
  bool Local = true;
  bool FromServer = true;  // Its directions: a unidirectional stream has one.
  bool ToServer = true;

  Buffer Received;
  uint64_t Window = kStreamWindow;  // What the server may send beyond what has been read.
  uint64_t Pace = 0;                // Read since `PaceStart`, up to half the window.
  ngtcp2_tstamp PaceStart = 0;
  bool FinReceived = false;  // All that the server sends has arrived.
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

  bool Closed = false;     // The library has closed the stream.
  bool Abandoned = false;  // Its handle is gone: nothing reads what arrives.
};

using StreamRef = std::shared_ptr<StreamState>;

// One local UDP socket and the task that reads it.
struct Socket {
  explicit Socket(Descriptor fd) : Fd(std::move(fd)) {}
  Descriptor Fd;
  TaskGroup Reader;  // Last, so that it ends first.
};

// What a server gave at the end of a handshake, with which the next connection to it resumes the session
// and sends early data.
struct Resumption {
  std::string Ticket;
  ngtcp2_transport_params Params{};
};

// The ngtcp2 callbacks of every connection, whose user data is its state.
const ngtcp2_callbacks& Callbacks();

// A CONNECTION_CLOSE that tells the server of a failure the library reported, or of a protocol violation
// when `libraryError` is 0.
ngtcp2_connection_close_error TransportClose(int libraryError);
// A CONNECTION_CLOSE with the application's code.
ngtcp2_connection_close_error ApplicationClose(uint64_t code, std::string_view reason);

}  // namespace fenwa::proxy::quic

namespace fenwa::proxy {

struct QuicConnection::State {
  State(Runtime& engine, Endpoint server, QuicSettings settings)
      : Engine(engine), Server(server), Settings(std::move(settings)) {}
  ~State();

  // Connection set-up; the handshake goes on in the connection's tasks.
  Result<> Start();
  Result<> StartTls();
  Result<> OpenSocket();

  // The connection's tasks: the one that sends and handles the library's timers, the alarm that wakes it,
  // and one reader for each socket.
  Task<> Drive();
  Task<> Time();
  Task<> Read(quic::Socket& socket);
  void Kick() { Wakeup.Set(); }

  void HandlePacket(std::span<char> packet);
  void Flush();
  size_t WriteStream(quic::StreamState& stream, uint8_t* packet, ngtcp2_pkt_info& info, ngtcp2_tstamp now,
                     bool& more);
  bool SendPacket(const uint8_t* packet, size_t size);

  // Ends the connection for `reason`. With `notice`, the server is told in a CONNECTION_CLOSE first, unless
  // it is already closing.
  void Close(Error reason, std::optional<ngtcp2_connection_close_error> notice = std::nullopt);
  // What a failure that the library reports means for the application.
  Error LibraryFailure(int code) const;

  quic::StreamRef AddStream(int64_t id, bool local, bool fromServer, bool toServer);
  // Asks the library for a stream of ours; 0 or the library's error.
  int OpenLibraryStream(bool bidirectional, int64_t& id);
  void Enqueue(const quic::StreamRef& stream);
  // The server has acknowledged bytes of the stream, from its first unacknowledged one.
  void Acknowledge(quic::StreamState& stream, uint64_t size);
  // The library refers to none of the stream's bytes any more.
  void ForgetUnacked(quic::StreamState& stream);
  // Bytes that arrived for a stream and wait to be read.
  void HoldUnread(size_t size);
  // Bytes that were held and are read, or that nobody will read now.
  void ReleaseUnread(size_t size);
  // The application has read `size` bytes of the stream, with `room` for them in the writer that it passes
  // them to: the server may send as many more, or more or fewer as the stream's window grows or shrinks.
  void Consumed(quic::StreamState& stream, size_t size, size_t room);
  // What the streams hold unread and what the ones that fall behind may still be sent.
  uint64_t Lent() const;
  // Bytes that arrived for no stream that is read.
  void Discard(size_t size);
  // Gives back the connection's flow-control credit that the bytes held unread do not keep.
  void ReturnCredit();
  void WakeAll();

  // Keep-alives within the idle time-out in force, once the server's transport parameters are known.
  void ApplyIdleTimeout();

  std::string ResumptionKey() const;
  // Takes the session to resume, if there is one, into `Resuming`.
  void TakeResumption();
  void KeepTicket();
  void SendEarlyStreamsAgain();

  Runtime& Engine;
  Endpoint Server;
  QuicSettings Settings;

  gnutls_session_t Tls = nullptr;
  ngtcp2_conn* Conn = nullptr;
  ngtcp2_crypto_conn_ref Ref{};
  std::optional<quic::Resumption> Resuming;
  platform::SocketAddress Local{IP(), 0};
  platform::SocketAddress Remote{IP(), 0};
  ngtcp2_path Path{};

  std::unique_ptr<quic::Socket> Current;

  std::map<int64_t, quic::StreamRef> Streams;
  std::vector<Stream*> Handles;  // The application's handles of its streams.
  std::deque<quic::StreamRef> Sending;
  std::deque<quic::StreamRef> Incoming;
  WaitList Accepting;
  WaitList OpeningBidi;
  WaitList OpeningUni;
  std::deque<Buffer> DatagramsIn;
  WaitList DatagramReaders;
  std::deque<std::string> DatagramsOut;
  uint64_t Unacked = 0;  // Of all the streams.
  uint64_t Unread = 0;   // Received on the streams and not yet read.
  uint64_t Owed = 0;     // Received, and not yet given back to the connection's window.
  WaitList Writers;      // Waiting for the connection's `Unacked` to fall.

  ngtcp2_tstamp Heard = 0;        // When the last packet from the server arrived.
  ngtcp2_tstamp Probed = 0;       // When the last probe asked for an answer.
  ngtcp2_duration KeepAlive = 0;  // Of the library, outside probes; 0 for none.

  Event Wakeup;
  Event Rearm;  // `Alarm` has moved.
  ngtcp2_tstamp Alarm = UINT64_MAX;
  Event HandshakeDone;
  Event WhenClosed;
  bool Handshaken = false;
  bool Early = false;     // Early data may be sent.
  bool Ticketed = false;  // The server has sent a ticket to resume the session with.
  bool TicketKept = false;
  WaitList TicketWaiters;
  bool Closed = false;
  std::optional<Error> CloseReason;

  std::array<uint8_t, quic::kMaxPacket> SendRoom{};
  std::array<char, quic::kMaxPacket + quic::kMaskRoom> MaskRoom{};

  TaskGroup Tasks;  // Last, so that its tasks end before what they use.
};

namespace quic {

inline QuicConnection::State& StateOf(void* user) { return *static_cast<QuicConnection::State*>(user); }

StreamState* FindStream(QuicConnection::State& state, int64_t id);

// The application's handle of a stream.
StreamPtr NewHandle(QuicConnection::State& connection, StreamRef stream);
// Tells the handles of a connection that is going away to forget it.
void DetachHandles(const QuicConnection::State& connection);

// The first of the queue, once there is one.
template <class T>
Task<Result<T>> TakeFirst(QuicConnection::State& state, std::deque<T>& queue, WaitList& waiting) {
  while (queue.empty()) {
    if (state.Closed) co_return Fail(*state.CloseReason);
    co_await waiting.Wait();
  }
  T first = std::move(queue.front());
  queue.pop_front();
  co_return first;
}

}  // namespace quic

}  // namespace fenwa::proxy
