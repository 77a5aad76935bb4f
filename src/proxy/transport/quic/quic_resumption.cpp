#include <algorithm>
#include <iterator>
#include <vector>

#include "proxy/failures.h"
#include "proxy/transport/quic/quic_state.h"

namespace fenwa::proxy {
namespace {

// The oldest first. Each loop keeps its own, so it needs no lock.
constexpr size_t kResumptionsKept = 64;
struct Resumptions : std::deque<std::pair<std::string, quic::Resumption>> {};

auto findResumption(Resumptions& resumptions, const std::string& key) {
  return std::ranges::find(resumptions, key, &std::pair<std::string, quic::Resumption>::first);
}

}  // namespace

// Not the port, since a node may hop between the ports of one server. Where another server answers, it only
// refuses the ticket and its early data. A resumed session shows no certificate, so the ticket is only for a
// node that would have checked the certificate in the same way.
std::string QuicConnection::State::ResumptionKey() const {
  std::string key = Settings.Tls.ServerName + " " + Server.Ip.String();
  for (const std::string& protocol : Settings.Tls.Alpn) key += " " + protocol;
  key += Settings.Tls.Insecure ? " insecure" : " checked";
  if (!Settings.Tls.CertificateSha256.empty()) key += " pin " + Settings.Tls.CertificateSha256;
  return key;
}

// A ticket resumes one connection only, so that the server cannot tell two connections for one client by it;
// the connection keeps the next ticket that it gets.
void QuicConnection::State::TakeResumption() {
  Resumptions* const kept = Loop::Held<Resumptions>();
  if (!Settings.ZeroRtt || !kept) return;
  Resumptions& resumptions = *kept;
  const auto found = findResumption(resumptions, ResumptionKey());
  if (found == resumptions.end()) return;
  Resuming = std::move(found->second);
  resumptions.erase(found);
}

void QuicConnection::State::KeepTicket() {
  gnutls_datum_t ticket{};
  const ngtcp2_transport_params* params = ngtcp2_conn_get_remote_transport_params(Conn);
  Resumptions* const loops = Loop::Held<Resumptions>();
  if (!params || !loops || gnutls_session_get_data2(Tls, &ticket) != GNUTLS_E_SUCCESS) return;
  Resumptions& resumptions = *loops;
  std::string key = ResumptionKey();
  if (const auto found = findResumption(resumptions, key); found != resumptions.end())
    resumptions.erase(found);
  if (resumptions.size() >= kResumptionsKept) resumptions.pop_front();
  quic::Resumption& kept = resumptions.emplace_back(std::move(key), quic::Resumption()).second;
  kept.Ticket.assign(reinterpret_cast<const char*>(ticket.data), ticket.size);
  gnutls_free(ticket.data);
  kept.Params = *params;
  // Only the limits are used again, and these point into this connection.
  kept.Params.version_info = {};
  kept.Params.version_info_present = 0;
  TicketKept = true;
  quic::Wake(TicketWaiters);
}

// None of the early data arrived, and the library has forgotten its streams: they start again under new ids,
// with every byte that was written to them still at hand, since none was acknowledged.
void QuicConnection::State::SendEarlyStreamsAgain() {
  ngtcp2_conn_early_data_rejected(Conn);
  std::vector<quic::StreamRef> again;
  for (auto each = Streams.begin(); each != Streams.end();) {
    if (each->second->Local) again.push_back(std::move(each->second));
    each = each->second ? std::next(each) : Streams.erase(each);
  }
  for (const quic::StreamRef& stream : Sending) stream->Queued = false;
  Sending.clear();
  DatagramsOut.clear();
  for (const quic::StreamRef& stream : again) {
    int64_t id = -1;
    if (OpenLibraryStream(stream->FromServer, id) != 0) {
      stream->Closed = true;
      ForgetUnacked(*stream);
      stream->ReadFailure = stream->WriteFailure = Error{std::string(failure::kReset)};
      quic::Wake(stream->Readers);
      quic::Wake(stream->Writers);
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

}  // namespace fenwa::proxy
