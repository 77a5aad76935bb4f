#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "base/defer.h"
#include "proxy/async/loop.h"
#include "proxy/engine/runtime.h"
#include "proxy/failures.h"
#include "proxy/transport/bulk_run.h"
#include "proxy/transport/dialer.h"
#include "proxy/transport/quic/quic_state.h"

// The connection's UDP socket: what arrives on it, unmasked and cut apart, goes to the library.
namespace fenwa::proxy {
namespace quic {
namespace {

constexpr unsigned kPacketsPerRead = 16;  // Datagrams that one system call takes in.
constexpr unsigned kReadsPerWake = 8;     // Then the loop's other tasks get a turn.
// Room for what arrives while the connection gathers packets, and while other work holds up its loop.
constexpr int kSocketBuffer = 1 << 20;
// A connection that carries a download in full packets lets them gather for a moment before it reads again,
// as a stream socket does; each wake is one arrival, judged by its largest packet.

// Each packet that arrives while the connection gathers would wake the loop for nothing, so the loop hears
// of none meanwhile, however the wait ends. True when it held them back, and then there may be some to read.
Task<bool> Gather(Descriptor& socket) {
  const bool held = static_cast<bool>(socket.HoldReading(true));
  const Defer letGo([&] {
    if (held) (void)socket.HoldReading(false);
  });
  co_await Sleep(BulkRun::kGatherTime);
  co_return held;
}

// The datagrams that one system call takes in, each of which may be several packets that arrived together.
// The connections of a loop share one, which the loop holds, since each handles all that it read before
// another reads.
class Batch {
 public:
#ifdef __linux__
  using Header = mmsghdr;
#else
  struct Header {
    msghdr msg_hdr;
    unsigned msg_len;
  };
#endif

  struct Datagram {
    std::span<char> Bytes;
    size_t Segment = 0;  // The size of each packet in it but the last.
  };

  Batch();
  // How many datagrams came; none when there were none waiting.
  unsigned Receive(int socket);
  Datagram Message(unsigned index);

 private:
  std::unique_ptr<char[]> bytes_;  // Touched only as far as datagrams fill it.
  std::array<iovec, kPacketsPerRead> rooms_{};
  std::array<Header, kPacketsPerRead> headers_{};
  struct alignas(cmsghdr) Control : std::array<char, CMSG_SPACE(sizeof(int))> {};
  std::array<Control, kPacketsPerRead> controls_{};
};

Batch::Batch() : bytes_(std::make_unique_for_overwrite<char[]>(kPacketsPerRead * kLargestDatagram)) {
  for (unsigned i = 0; i < kPacketsPerRead; ++i) {
    rooms_[i] = {bytes_.get() + i * kLargestDatagram, kLargestDatagram};
    headers_[i].msg_hdr.msg_iov = &rooms_[i];
    headers_[i].msg_hdr.msg_iovlen = 1;
  }
}

unsigned Batch::Receive(int socket) {
  for (unsigned i = 0; i < kPacketsPerRead; ++i) {
    headers_[i].msg_hdr.msg_control = controls_[i].data();
    headers_[i].msg_hdr.msg_controllen = controls_[i].size();
  }
#ifdef __linux__
  const int count = ::recvmmsg(socket, headers_.data(), kPacketsPerRead, 0, nullptr);
  return count < 0 ? 0 : count;
#else
  unsigned count = 0;
  for (; count < kPacketsPerRead; ++count) {
    const ssize_t size = ::recvmsg(socket, &headers_[count].msg_hdr, 0);
    if (size < 0) break;
    headers_[count].msg_len = size;
  }
  return count;
#endif
}

Batch::Datagram Batch::Message(unsigned index) {
  Datagram datagram{std::span(static_cast<char*>(rooms_[index].iov_base), headers_[index].msg_len)};
  datagram.Segment = datagram.Bytes.size();
#ifdef UDP_GRO
  msghdr& message = headers_[index].msg_hdr;
  for (cmsghdr* each = CMSG_FIRSTHDR(&message); each; each = CMSG_NXTHDR(&message, each)) {
    if (each->cmsg_level != IPPROTO_UDP || each->cmsg_type != UDP_GRO) continue;
    int gro = 0;
    std::memcpy(&gro, CMSG_DATA(each), sizeof gro);
    if (gro > 0) datagram.Segment = gro;
  }
#endif
  return datagram;
}

}  // namespace
}  // namespace quic

Result<> QuicConnection::State::OpenSocket() {
  auto socket = Engine.Sockets->OpenUdp(Server);
  if (!socket) return std::unexpected(socket.error());
  Current = std::make_unique<quic::Socket>(std::move(*socket));
#ifdef UDP_GRO
  // Packets that arrive together are read together, and cut apart here.
  const int together = 1;
  ::setsockopt(Current->Fd.Get(), IPPROTO_UDP, UDP_GRO, &together, sizeof together);
#endif
  const int room = quic::kSocketBuffer;
  ::setsockopt(Current->Fd.Get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);

  Local = platform::SocketAddress(*IP::Parse(Server.Ip.Is4() ? "0.0.0.0" : "::"), 0);
  Remote = platform::SocketAddress(Server.Ip, Server.Port);
  Path.local = {const_cast<sockaddr*>(Local.Data()), Local.Size()};
  Path.remote = {const_cast<sockaddr*>(Remote.Data()), Remote.Size()};
  return {};
}

Task<> QuicConnection::State::Read(quic::Socket& socket) {
  BulkRun bulk;
  bool gather = false;
  for (;;) {
    if (gather && co_await quic::Gather(socket.Fd)) socket.Fd.Drained(false);
    // Only a read that found the socket empty makes sure that a notice comes for the next packet.
    co_await socket.Fd.ReadTurn();
    quic::Batch& batch = *Loop::Held<quic::Batch>();
    size_t received = 0;
    size_t largest = 0;
    unsigned messages = 0;
    for (unsigned read = 0; read < quic::kReadsPerWake && !Closed; ++read) {
      // Errors of a connected UDP socket are reports of the network's, such as an unreachable port: the
      // connection's own timers decide when it has failed.
      const unsigned count = batch.Receive(socket.Fd.Get());
      messages += count;
      for (unsigned i = 0; i < count && !Closed; ++i) {
        const auto [bytes, segment] = batch.Message(i);
        received += bytes.size();
        largest = std::max(largest, segment);
        for (size_t at = 0; at < bytes.size() && !Closed; at += segment)
          HandlePacket(bytes.subspan(at, std::min(segment, bytes.size() - at)));
      }
      if (count < quic::kPacketsPerRead) {
        socket.Fd.Drained(true);
        break;
      }
    }
    if (Closed) co_return;
    // All that the wake brought is in; the streams' readers take it in one piece, and the library answers
    // it with one acknowledgement.
    bulk.Note(received, largest);
    gather = bulk.Bulk() && messages < quic::kReadsPerWake * quic::kPacketsPerRead / 2;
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
  const ngtcp2_tstamp now = quic::Timestamp();
  const int read = ngtcp2_conn_read_pkt(Conn, &Path, &info, reinterpret_cast<const uint8_t*>(packet.data()),
                                        packet.size(), now);
  if (std::exchange(Ticketed, false)) KeepTicket();
  if (read == 0) {
    Heard = now;
    return;
  }
  if (read == NGTCP2_ERR_DRAINING || read == NGTCP2_ERR_CLOSING) {
    ngtcp2_connection_close_error reason;
    ngtcp2_conn_get_connection_close_error(Conn, &reason);
    std::string text(reinterpret_cast<const char*>(reason.reason), reason.reasonlen);
    return Close(Error{std::string(failure::kReset),
                       0,
                       {},
                       fmt::format("closed by the server with error {:#x}{}{}", reason.error_code,
                                   text.empty() ? "" : ": ", text)});
  }
  if (read == NGTCP2_ERR_DROP_CONN) return Close(Error{std::string(failure::kReset)});
  // Any other error ends the connection, whether or not the library calls it fatal.
  Close(LibraryFailure(read), quic::TransportClose(read));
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

}  // namespace fenwa::proxy
