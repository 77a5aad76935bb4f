#pragma once

// The QUIC adapter's one header: connections, the least of HTTP/3 over them, and QUIC's integers. Only the
// files of this folder see the pre-1.0 libraries beneath it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/time.h"
#include "proxy/address.h"
#include "proxy/async/task.h"
#include "proxy/bytes/buffer.h"
#include "proxy/options.h"
#include "proxy/stream.h"

struct gnutls_certificate_credentials_st;

namespace fenwa::proxy {

struct Runtime;

// Rewrites the payload of every UDP datagram of a connection, both ways, so that the packets do not look like
// QUIC on the wire.
class PacketMask {
 public:
  virtual ~PacketMask() = default;

  // How many bytes the mask adds to a packet.
  virtual size_t Overhead() const = 0;
  // Writes the masked `packet`, `Overhead()` bytes longer, to `wire`.
  virtual void Mask(std::string_view packet, char* wire) = 0;
  // The packet inside `wire`, unmasked in place; none when `wire` cannot be one.
  virtual std::optional<std::span<char>> Unmask(std::span<char> wire) = 0;
};

struct QuicSettings {
  TlsOptions Tls;          // The ALPN list is required.
  bool Datagrams = false;  // Negotiates the unreliable datagrams of RFC 9221.
  Duration HandshakeTimeout = 10s;
  Duration IdleTimeout = 30s;
  // A PING once the connection has been quiet this long, or for a third of the idle time-out in force
  // when that is sooner; none when 0.
  Duration KeepAlive{};
  std::string Congestion;    // "cubic", "new_reno" or "bbr"; "cubic" when empty.
  bool ZeroRtt = false;      // Resumes the last session with the server's name and address, with early data.
  bool ReturnEarly = false;  // With ZeroRtt: `Connect` returns as soon as early data may be written.
  uint64_t IncomingUniStreams = 16;  // How many unidirectional streams the server may open at once.
  uint64_t AbortCode = 0;            // The application's error code of a stream's reset.
  std::shared_ptr<PacketMask> Mask;  // None when null.
};

// A QUIC connection from a client, on the current loop. It is shared by the tasks of that loop: streams and
// datagrams of any number of them go over it at once.
//
// Every stream keeps at most its flow-control window of received bytes and a bounded amount of bytes not yet
// acknowledged, as does the connection as a whole, so a slow reader slows the writer at the other end and
// memory stays bounded however many streams a server allows. A stream's window grows only as its application
// reads it fast, and a read takes no more than the caller asks for, so a stream whose reader has stopped
// holds little. What slow readers leave unread holds back their own streams, not the others, until it grows
// well beyond what many streams hold; `Crowded` tells when it comes near that. Streams may
// outlive the connection: they fail once it has closed. Destroying the connection closes it, telling the
// server so, and its sockets.
class QuicConnection {
 public:
  // Returns once the handshake is complete and the certificate checked, or with `ReturnEarly` as soon as
  // early data may be written; streams written before a server refuses that data are sent again.
  static Task<Result<std::unique_ptr<QuicConnection>>> Connect(Runtime& runtime, Endpoint server,
                                                               QuicSettings settings);
  ~QuicConnection();

  // Bidirectional; waits while the server's limit on streams is reached.
  Task<Result<StreamPtr>> OpenStream();
  // The same, and write-only.
  Task<Result<StreamPtr>> OpenUniStream();
  // The next of the server's unidirectional streams, which are read-only.
  Task<Result<StreamPtr>> AcceptUniStream();

  // Dropped when there is no room for it now; fails only when the datagram could never be sent.
  Result<> SendDatagram(std::string_view datagram);
  Task<Result<Buffer>> ReceiveDatagram();
  // The largest datagram that the server takes; 0 before the handshake completes or without datagrams.
  size_t MaxDatagram() const;

  // Returns once the handshake is complete, which `Connect` does not wait for when early data may be sent.
  Task<Result<>> WaitHandshake();
  // RFC 5705 keying material of the TLS session; it fails until the handshake is complete.
  Result<std::string> ExportKeyingMaterial(std::string_view label, std::string_view context, size_t length);

  // Sends to `server`, another port of the same server, from now on, from the same local socket and address,
  // so that to QUIC the path does not change. What the old port still sends is dropped on arrival, and the
  // connection recovers it as it does a lost packet.
  void Migrate(Endpoint server);

  // How many more bidirectional streams the server allows to be opened now; 0 once closed.
  uint64_t StreamsLeft() const;
  // Bidirectional streams of ours that the library still holds open.
  size_t OpenStreams() const;
  // True while the streams that fall behind their readers hold, or may be sent, so much that a new stream
  // might find no credit on the connection: another connection serves better then, as when streams run out.
  bool Crowded() const;
  // How long the connection may stay quiet: `most`, or a third of the idle time-out in force (the shorter of
  // ours and the server's, once the handshake tells it) when that is sooner, and never less than 100 ms.
  Duration QuietWithin(Duration most) const;

  // Asks the server for an acknowledgement now, unless an earlier question is still unanswered: when a
  // request goes unanswered, so that a quiet connection shows whether it is alive. One that the server
  // leaves unanswered for several probe time-outs, and at least half a second, closes the connection as
  // timed out.
  void Probe();
  // True once the server has sent nothing since a probe for that long: the connection is stuck, however its
  // requests fare.
  bool Silent() const;

  // Closes with an application's error code; `Closed` is true from then on.
  void Close(uint64_t code = 0, std::string_view reason = {});
  bool Closed() const;
  // Why the connection closed: the server's word, the idle timeout or a failure of ours.
  std::optional<Error> CloseReason() const;
  // Returns once the connection has closed.
  Task<> WaitClosed();

  // Whether the TLS session resumed an earlier one, and whether the server accepted the early data, which is
  // false unless it was sent.
  bool Resumed() const;
  bool EarlyDataAccepted() const;
  // With `ZeroRtt`: returns once the ticket that the server sends after the handshake is kept for the next
  // connection to resume with.
  Task<Result<>> WaitTicket();

  // The QUIC id of one of the connection's streams, for protocols that name streams.
  static int64_t StreamId(const Stream& stream);

  struct State;

 private:
  explicit QuicConnection(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

// The roots that QUIC connections trust: the system's store, the files of `RootFiles()` and the document's
// extra roots. An engine loads them on its first QUIC connection and keeps them for the others.
class QuicTrust {
 public:
  // Fails when an extra root is not a PEM certificate.
  static Result<std::unique_ptr<QuicTrust>> Create(const std::vector<std::string>& extraRoots);
  ~QuicTrust();

 private:
  friend struct QuicConnection::State;
  QuicTrust();

  gnutls_certificate_credentials_st* credentials_ = nullptr;
};

// QUIC's variable-length integers, which the protocols on top of it use too.
// False, with nothing written, for 2^62 and above, which the eight bytes of the longest form cannot hold.
[[nodiscard]] bool AppendVarint(std::string& wire, uint64_t value);
// The integer at the front of `wire` and its size; none while `wire` is too short.
std::optional<std::pair<uint64_t, size_t>> ReadVarint(std::string_view wire);

using Http3Fields = std::vector<std::pair<std::string, std::string>>;

struct Http3Response {
  int Status = 0;
  Http3Fields Headers;

  // The first value of the field, whose name is in lower case; empty when there is none.
  std::string_view Header(std::string_view name) const;
};

// The least of HTTP/3 that a protocol needs to open its QUIC connection with a request: the control stream,
// which lives as long as the client, and requests without a body whose response headers it reads. It uses
// no dynamic table, so it needs no QPACK streams, and it asks the server for none.
class Http3Client {
 public:
  static Task<Result<Http3Client>> Open(QuicConnection& connection);

  // Fails as a forged frame when the response is not HTTP/3.
  Task<Result<Http3Response>> Send(std::string_view method, std::string_view authority, std::string_view path,
                                   const Http3Fields& headers);

 private:
  Http3Client(QuicConnection& connection, StreamPtr control)
      : connection_(&connection), control_(std::move(control)) {}

  QuicConnection* connection_;
  StreamPtr control_;
};

// The HEADERS frame of a request, its fields encoded as QPACK literals; none when it is too large to write.
std::optional<std::string> EncodeHttp3Headers(const Http3Fields& fields);
// The fields of the header block that a HEADERS frame carries.
Result<Http3Fields> DecodeHttp3Headers(std::string_view block);

}  // namespace fenwa::proxy
