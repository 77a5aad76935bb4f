#include <gnutls/crypto.h>
#include <gnutls/x509.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <climits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/crypto.h"
#include "base/encoding.h"
#include "proxy/engine/runtime.h"
#include "proxy/failures.h"
#include "proxy/transport/quic/quic_state.h"
#include "proxy/transport/tls.h"

namespace fenwa::proxy {
namespace {

constexpr const char* kPriorities =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "%DISABLE_TLS13_COMPAT_MODE";

// The session can be kept only once the library has taken the whole ticket in.
int onTicket(gnutls_session_t session, unsigned, unsigned, unsigned, const gnutls_datum_t*) {
  quic::StateOf(static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session))->user_data).Ticketed =
      true;
  return 0;
}

ngtcp2_conn* connOfReference(ngtcp2_crypto_conn_ref* reference) {
  return quic::StateOf(reference->user_data).Conn;
}

// What the peer's certificate must name: the address when the node names its server by one, else the name.
// It points into both, which must outlive it.
gnutls_typed_vdata_st identityOf(const std::string& name, const std::optional<IP>& address) {
  gnutls_typed_vdata_st identity{};
  if (address) {
    const auto raw = address->Bytes();
    identity.type = GNUTLS_DT_IP_ADDRESS;
    identity.data = const_cast<unsigned char*>(raw.data());
    identity.size = raw.size();
  } else {
    identity.type = GNUTLS_DT_DNS_HOSTNAME;
    identity.data = reinterpret_cast<unsigned char*>(const_cast<char*>(name.c_str()));
  }
  return identity;
}

// Whether the server's own certificate is the one that `sha256` names; none before it has come.
std::optional<bool> holdsPin(gnutls_session_t session, std::string_view sha256) {
  unsigned count = 0;
  const gnutls_datum_t* chain = gnutls_certificate_get_peers(session, &count);
  if (!chain || count == 0) return std::nullopt;
  return HexEncode(crypto::Sha256({reinterpret_cast<const char*>(chain[0].data), chain[0].size})) == sha256;
}

// A pinned node's check, in place of the session's own: a pin names the one certificate to trust, so the
// pinned leaf passes without the chain and name checks, and any other fails, with or without them.
int checkPinned(gnutls_session_t session) {
  const auto* reference = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session));
  const TlsOptions& options = quic::StateOf(reference->user_data).Settings.Tls;
  return holdsPin(session, options.CertificateSha256).value_or(false) ? 0 : GNUTLS_E_CERTIFICATE_ERROR;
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
  if (!options.CertificateSha256.empty()) {
    gnutls_session_set_verify_function(session, checkPinned);
  } else if (!options.Insecure) {
    if (address) {
      gnutls_typed_vdata_st check = identityOf(options.ServerName, address);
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

}  // namespace

void quic::RandomFill(uint8_t* into, size_t size) { gnutls_rnd(GNUTLS_RND_RANDOM, into, size); }

QuicTrust::QuicTrust() = default;

QuicTrust::~QuicTrust() {
  if (credentials_) gnutls_certificate_free_credentials(credentials_);
}

Result<std::unique_ptr<QuicTrust>> QuicTrust::Create(const std::vector<std::string>& extraRoots) {
  std::unique_ptr<QuicTrust> trust(new QuicTrust);
  if (gnutls_certificate_allocate_credentials(&trust->credentials_) != GNUTLS_E_SUCCESS)
    return Fail("out of memory");
  gnutls_certificate_set_x509_system_trust(trust->credentials_);
  // A file that is missing or unreadable adds nothing, as for OpenSSL.
  for (const std::string& file : RootFiles())
    gnutls_certificate_set_x509_trust_file(trust->credentials_, file.c_str(), GNUTLS_X509_FMT_PEM);
  for (const std::string& pem : extraRoots) {
    const gnutls_datum_t text{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                              static_cast<unsigned>(pem.size())};
    if (gnutls_certificate_set_x509_trust_mem(trust->credentials_, &text, GNUTLS_X509_FMT_PEM) <= 0)
      return Fail("an extra root is not a PEM certificate");
  }
  return trust;
}

Result<> QuicConnection::State::StartTls() {
  if (!Engine.QuicRoots) {
    auto trust = QuicTrust::Create(Engine.Document.ExtraRoots);
    if (!trust) return Fail(trust.error());
    Engine.QuicRoots = std::move(*trust);
  }
  const unsigned early = Settings.ZeroRtt ? GNUTLS_ENABLE_EARLY_DATA : 0;
  if (gnutls_init(&Tls, GNUTLS_CLIENT | GNUTLS_NO_END_OF_EARLY_DATA | early) != GNUTLS_E_SUCCESS)
    return Fail("out of memory");
  TakeResumption();
  if (Resuming) gnutls_session_set_data(Tls, Resuming->Ticket.data(), Resuming->Ticket.size());
  if (Settings.ZeroRtt)
    gnutls_handshake_set_hook_function(Tls, GNUTLS_HANDSHAKE_NEW_SESSION_TICKET, GNUTLS_HOOK_POST, onTicket);
  if (gnutls_priority_set_direct(Tls, kPriorities, nullptr) != GNUTLS_E_SUCCESS ||
      ngtcp2_crypto_gnutls_configure_client_session(Tls) != 0 ||
      gnutls_credentials_set(Tls, GNUTLS_CRD_CERTIFICATE, Engine.QuicRoots->credentials_) !=
          GNUTLS_E_SUCCESS) {
    return TlsHandshakeFailure("cannot configure the session");
  }
  if (const auto configured = configureTls(Tls, Settings.Tls); !configured)
    return TlsHandshakeFailure(configured.error().Message);
  Ref = {connOfReference, this};
  gnutls_session_set_ptr(Tls, &Ref);
  return {};
}

Error QuicConnection::State::LibraryFailure(int code) const {
  if (code == NGTCP2_ERR_CRYPTO || code == NGTCP2_ERR_CALLBACK_FAILURE) {
    const int tlsError = Conn ? ngtcp2_conn_get_tls_error(Conn) : 0;
    if (!Settings.Tls.CertificateSha256.empty() &&
        !holdsPin(Tls, Settings.Tls.CertificateSha256).value_or(true))
      return TlsHandshakeFailure("bad certificate: not the pinned one").error();
    // The library may tell only of the alert that a refused certificate made: the status tells why. It is all
    // ones before the certificate was checked.
    if (const unsigned status = gnutls_session_get_verify_cert_status(Tls);
        status != 0 && status != UINT_MAX) {
      if (status & (GNUTLS_CERT_EXPIRED | GNUTLS_CERT_NOT_ACTIVATED))
        return TlsHandshakeFailure(failure::kBadClock).error();
      gnutls_datum_t text{};
      gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0);
      std::string cause(reinterpret_cast<const char*>(text.data), text.size);
      gnutls_free(text.data);
      return TlsHandshakeFailure("bad certificate: " + cause).error();
    }
    if (tlsError != 0) return TlsHandshakeFailure(gnutls_strerror(tlsError)).error();
    if (const uint8_t alert = Conn ? ngtcp2_conn_get_tls_alert(Conn) : 0; alert != 0) {
      return TlsHandshakeFailure(gnutls_alert_get_strname(static_cast<gnutls_alert_description_t>(alert)))
          .error();
    }
  }
  switch (code) {
    case NGTCP2_ERR_IDLE_CLOSE:
    case NGTCP2_ERR_HANDSHAKE_TIMEOUT:
      return Error{std::string(failure::kTimeout)};
    // Failures of this end, which say nothing of what the server sent.
    case NGTCP2_ERR_NOMEM:
    case NGTCP2_ERR_PKT_NUM_EXHAUSTED:
    case NGTCP2_ERR_AEAD_LIMIT_REACHED:
    case NGTCP2_ERR_NO_VIABLE_PATH:
    case NGTCP2_ERR_INTERNAL:
    case NGTCP2_ERR_NOBUF:
    case NGTCP2_ERR_INVALID_ARGUMENT:
    case NGTCP2_ERR_INVALID_STATE:
      return Error{fmt::format("quic: {}", ngtcp2_strerror(code))};
    default:
      return Error{std::string(failure::kForged), 0, {}, ngtcp2_strerror(code)};
  }
}

}  // namespace fenwa::proxy
