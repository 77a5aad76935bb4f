#include <algorithm>

#include "proxy/async/race.h"
#include "proxy/transport/quic/quic_state.h"

// What the connection sends and when: streams take turns packet by packet, datagrams go first, and the
// library's own packets fill the rest, within what the congestion controller allows.
namespace fenwa::proxy {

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

size_t QuicConnection::State::WriteStream(quic::StreamState& stream, uint8_t* packet, ngtcp2_pkt_info& info,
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
    Close(LibraryFailure(static_cast<int>(size)), quic::TransportClose(0));
    return 0;
  }
  if (size > 0 && !Sending.empty() && Sending.front().get() == &stream) {
    // The next packet is another stream's turn, so that one busy stream does not hold up the others.
    quic::StreamRef turn = std::move(Sending.front());
    Sending.pop_front();
    if (done) {
      stream.Queued = false;
    } else {
      Sending.push_back(std::move(turn));
    }
  }
  if (taken > 0) quic::Wake(stream.Writers);
  return size;
}

void QuicConnection::State::Flush() {
  const ngtcp2_tstamp now = quic::Timestamp();
  const size_t quantum = std::max<size_t>(ngtcp2_conn_get_send_quantum(Conn), quic::kMaxPacket);
  size_t budget =
      std::min<size_t>(quic::kPacketsPerFlush, quantum / ngtcp2_conn_get_max_tx_udp_payload_size(Conn) + 1);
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
      if (size < 0) return Close(LibraryFailure(static_cast<int>(size)), quic::TransportClose(0));
    } else if (!Sending.empty() && (Handshaken || Early)) {
      const quic::StreamRef stream = Sending.front();
      const bool idle = stream->Sent == stream->Written && (!stream->FinQueued || stream->FinSent);
      if (stream->Closed || idle) {
        stream->Queued = false;
        Sending.pop_front();
        continue;
      }
      size = WriteStream(*stream, packet, info, now, more);
      paced = true;
      if (more) continue;
    } else {
      size = ngtcp2_conn_write_pkt(Conn, nullptr, &info, packet, SendRoom.size(), now);
      if (size < 0) return Close(LibraryFailure(static_cast<int>(size)), quic::TransportClose(0));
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
    const ngtcp2_tstamp now = quic::Timestamp();
    if (ngtcp2_conn_get_expiry(Conn) <= now) {
      if (const int handled = ngtcp2_conn_handle_expiry(Conn, now); handled != 0) {
        Close(LibraryFailure(handled));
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
    co_await Race(Rearm.Wait(), Sleep(Duration(std::max<int64_t>(0, int64_t(Alarm - quic::Timestamp())))));
    if (Rearm.IsSet()) continue;
    Alarm = UINT64_MAX;
    Kick();
  }
}

}  // namespace fenwa::proxy
