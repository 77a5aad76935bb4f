#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "proxy/failures.h"
#include "proxy/runtime.h"
#include "proxy/transport/dialer.h"
#include "proxy/transport/quic_state.h"

// The connection's UDP socket: what arrives on it, unmasked and cut apart, goes to the library.
namespace fenwa::proxy {

Result<> QuicConnection::State::OpenSocket() {
  auto socket = Engine.Sockets->OpenUdp(Server);
  if (!socket) return std::unexpected(socket.error());
  Current = std::make_unique<quic::Socket>(std::move(*socket));
#ifdef UDP_GRO
  // Packets that arrive together are read together, and cut apart here.
  const int together = 1;
  ::setsockopt(Current->Fd.Get(), IPPROTO_UDP, UDP_GRO, &together, sizeof together);
#endif

  Local = platform::SocketAddress(*IP::Parse(Server.Ip.Is4() ? "0.0.0.0" : "::"), 0);
  Remote = platform::SocketAddress(Server.Ip, Server.Port);
  Path.local = {const_cast<sockaddr*>(Local.Data()), Local.Size()};
  Path.remote = {const_cast<sockaddr*>(Remote.Data()), Remote.Size()};
  return {};
}

Task<> QuicConnection::State::Read(quic::Socket& socket) {
  for (bool drained = true;;) {
    // Only a read that found nothing makes sure that a notice comes for the next packet.
    if (drained) {
      co_await socket.Fd.Readable();
    } else {
      co_await Yield();
    }
    drained = false;
    for (unsigned i = 0; i < quic::kPacketsPerWake && !Closed; ++i) {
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
                                        packet.size(), quic::Timestamp());
  if (std::exchange(Ticketed, false)) KeepTicket();
  if (read == 0) return;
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
