#include "proxy/transport/tls.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "base/encoding.h"
#include "base/ip.h"
#include "proxy/async/race.h"
#include "proxy/bytes/buffer_share.h"
#include "proxy/bytes/wire.h"
#include "proxy/failures.h"

namespace fenwa::proxy {
namespace {

constexpr Duration kHandshakeTimeout = 10s;
// Where macOS keeps its roots; the library's own default is a place on the machine that built it.
constexpr const char* kSystemRoots = "/etc/ssl/cert.pem";
// What a record adds to its at most 16 KiB, with room to spare.
constexpr size_t kRecordOverhead = 96;

std::unexpected<Error> libraryError() {
  const char* reason = ERR_reason_error_string(ERR_peek_error());
  ERR_clear_error();
  return Fail(reason ? reason : "protocol error");
}

// The library reads straight from what the inner stream has received and writes into `outgoing_`; this class
// does the waiting.
class TlsStream final : public Stream {
 public:
  TlsStream(StreamPtr inner, SSL_CTX* context) : inner_(std::move(inner)), ssl_(SSL_new(context), SSL_free) {
    BIO* bio = BIO_new(bioMethod());
    BIO_set_data(bio, this);
    BIO_set_init(bio, 1);
    SSL_set_bio(ssl_.get(), bio, bio);
  }

  SSL* Handle() { return ssl_.get(); }

  Task<Result<>> Connect() {
    for (;;) {
      ERR_clear_error();
      const int result = SSL_connect(ssl_.get());
      if (result != 1 && SSL_get_error(ssl_.get(), result) != SSL_ERROR_WANT_READ) co_return libraryError();
      auto step = co_await flush();
      if (!step || result == 1) co_return step;
      step = co_await inner_->Require(1);
      if (!step) co_return step;
    }
  }

  Task<Result<>> Write(std::string_view bytes) override {
    if (!bytes.empty()) {
      outgoing_.Reserve(bytes.size() + (bytes.size() / SSL3_RT_MAX_PLAIN_LENGTH + 1) * kRecordOverhead);
      ERR_clear_error();
      size_t written = 0;
      if (SSL_write_ex(ssl_.get(), bytes.data(), bytes.size(), &written) != 1) co_return libraryError();
    }
    co_return co_await flush();
  }

  Task<Result<>> CloseWrite() override {
    SSL_shutdown(ssl_.get());
    const auto flushed = co_await flush();
    if (!flushed) co_return flushed;
    co_return co_await inner_->CloseWrite();
  }

  void Abort() override { inner_->Abort(); }
  void ChargeTo(BufferShare* share) override {
    Stream::ChargeTo(share);
    inner_->ChargeTo(share);
  }
  size_t Room() override { return inner_->Room(); }

 private:
  static BIO_METHOD* bioMethod() {
    static BIO_METHOD* const method = [] {
      BIO_METHOD* made = BIO_meth_new(BIO_TYPE_SOURCE_SINK, "stream");
      BIO_meth_set_read(made, [](BIO* bio, char* into, int room) {
        Stream& inner = *static_cast<TlsStream*>(BIO_get_data(bio))->inner_;
        const size_t count = inner.Peek().copy(into, room);
        inner.Skip(count);
        BIO_clear_retry_flags(bio);
        if (count == 0) BIO_set_retry_read(bio);
        return count == 0 ? -1 : static_cast<int>(count);
      });
      BIO_meth_set_write(made, [](BIO* bio, const char* bytes, int count) {
        static_cast<TlsStream*>(BIO_get_data(bio))->outgoing_.Append(std::string_view(bytes, count));
        return count;
      });
      BIO_meth_set_ctrl(made,
                        [](BIO*, int command, long, void*) -> long { return command == BIO_CTRL_FLUSH; });
      return made;
    }();
    return method;
  }

  Task<Result<>> flush() {
    const Buffer records = std::move(outgoing_);
    co_return co_await inner_->Write(records.View());
  }

  // Everything that can be decrypted without waiting.
  Result<Buffer> decrypt(size_t most) {
    const bool crumb = BufferShare::Crumbs(Share());
    const size_t limit =
        crumb ? BufferShare::kCrumb : std::clamp(most, Buffer::kSmallRead, Buffer::kReadSize);
    Buffer plain = crumb ? Buffer::ForCrumb(limit, Share()) : Buffer::ForRead(limit, Share());
    ERR_clear_error();
    while (plain.Size() < limit) {
      const auto room = plain.Reserve(limit - plain.Size());
      size_t count = 0;
      if (SSL_read_ex(ssl_.get(), room.data(), room.size(), &count) != 1) {
        const int why = SSL_get_error(ssl_.get(), 0);
        if (why != SSL_ERROR_WANT_READ && why != SSL_ERROR_ZERO_RETURN) {
          return Fail(failure::kForged, libraryError().error());
        }
        ended_ = why == SSL_ERROR_ZERO_RETURN;
        break;
      }
      plain.Commit(count);
    }
    return plain;
  }

  Task<Result<Buffer>> receive(size_t most) override {
    while (!ended_) {
      if (!inner_->Peek().empty() || SSL_pending(ssl_.get()) > 0) {
        auto plain = decrypt(most);
        if (!plain || !plain->Empty()) co_return plain;
        continue;
      }
      const auto more = co_await inner_->Fill(most);
      if (!more) co_return Fail(more.error());
      // Many servers close without saying so first. That passes, unless it cuts a record in two.
      const bool midRecord = std::string_view(SSL_rstate_string(ssl_.get())) == "RB";
      if (!*more && midRecord) co_return Fail(std::string(failure::kEof));
      ended_ = !*more;
    }
    co_return Buffer();
  }

  StreamPtr inner_;
  Buffer outgoing_;
  std::unique_ptr<SSL, void (*)(SSL*)> ssl_;
  bool ended_ = false;
};

// Whether `certificate` is the one that `sha256` names.
bool isPinned(X509* certificate, std::string_view sha256) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned size = 0;
  return certificate && X509_digest(certificate, EVP_sha256(), digest.data(), &size) == 1 &&
         HexEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), size)) == sha256;
}

// Where a connection keeps the pin that its verify callback reads.
int pinIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// A pinned node's check, in place of the chain's: the library asks at each step of the chain, and each step
// passes when the server's own certificate is the pinned one, whatever the chain or the name. Anything else
// ends the handshake at the first step.
int checkPinned(int, X509_STORE_CTX* chain) {
  const auto* ssl =
      static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(chain, SSL_get_ex_data_X509_STORE_CTX_idx()));
  const auto* pin = static_cast<const std::string*>(SSL_get_ex_data(ssl, pinIndex()));
  if (pin && isPinned(X509_STORE_CTX_get0_cert(chain), *pin)) return 1;
  X509_STORE_CTX_set_error(chain, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

Result<> configure(SSL* ssl, const TlsOptions& options) {
  const char* name = options.ServerName.c_str();
  const bool isAddress = IP::Parse(options.ServerName).has_value();
  // Without a name the library would accept a certificate for any.
  if (options.ServerName.empty()) return Fail("no server name");
  if (!isAddress && SSL_set_tlsext_host_name(ssl, name) != 1) return libraryError();

  // A pin names the one certificate to trust, with or without the certificate check.
  if (!options.CertificateSha256.empty()) {
    SSL_set_ex_data(ssl, pinIndex(), const_cast<std::string*>(&options.CertificateSha256));
    SSL_set_verify(ssl, SSL_VERIFY_PEER, checkPinned);
  } else {
    SSL_set_verify(ssl, options.Insecure ? SSL_VERIFY_NONE : SSL_VERIFY_PEER, nullptr);
  }
  X509_VERIFY_PARAM* check = SSL_get0_param(ssl);
  if ((isAddress ? X509_VERIFY_PARAM_set1_ip_asc(check, name)
                 : X509_VERIFY_PARAM_set1_host(check, name, 0)) != 1) {
    return libraryError();
  }

  std::string protocols;
  for (const std::string& protocol : options.Alpn) protocols += Number(protocol.size(), 1) + protocol;
  if (!protocols.empty() &&
      SSL_set_alpn_protos(ssl, reinterpret_cast<const uint8_t*>(protocols.data()), protocols.size()) != 0) {
    return Fail("bad ALPN list");
  }
  return {};
}

}  // namespace

std::unexpected<Error> TlsHandshakeFailure(std::string_view cause) {
  return Fail(fmt::format("tls{}{}", failure::kHandshake, cause));
}

std::vector<std::string> RootFiles() {
  std::vector<std::string> files;
  if (const char* named = std::getenv(X509_get_default_cert_file_env())) files.emplace_back(named);
  files.emplace_back(kSystemRoots);
  return files;
}

TlsClient::TlsClient() : context_(SSL_CTX_new(TLS_client_method()), SSL_CTX_free) {}

Result<std::unique_ptr<TlsClient>> TlsClient::Create(const std::vector<std::string>& extraRoots) {
  std::unique_ptr<TlsClient> client(new TlsClient);
  SSL_CTX* context = client->context_.get();
  if (!context) return libraryError();
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_mode(context, SSL_MODE_RELEASE_BUFFERS);
  SSL_CTX_set_default_verify_paths(context);
  SSL_CTX_load_verify_file(context, kSystemRoots);

  for (const std::string& pem : extraRoots) {
    const std::unique_ptr<BIO, int (*)(BIO*)> text(BIO_new_mem_buf(pem.data(), pem.size()), BIO_free);
    const std::unique_ptr<X509, void (*)(X509*)> root(
        PEM_read_bio_X509(text.get(), nullptr, nullptr, nullptr), X509_free);
    if (!root) return Fail("an extra root is not a PEM certificate");
    X509_STORE_add_cert(SSL_CTX_get_cert_store(context), root.get());
  }
  ERR_clear_error();
  return client;
}

Task<Result<StreamPtr>> TlsClient::Handshake(StreamPtr inner, TlsOptions options, HelloHook hello) {
  auto stream = std::make_unique<TlsStream>(std::move(inner), context_.get());
  const HelloReport report = hello ? hello(stream->Handle(), options) : nullptr;
  if (const auto ready = configure(stream->Handle(), options); !ready) {
    co_return TlsHandshakeFailure(ready.error().Message);
  }

  const auto connected = co_await WithTimeout(kHandshakeTimeout, stream->Connect());
  SSL_set_ex_data(stream->Handle(), pinIndex(), nullptr);
  const bool pinned = !options.CertificateSha256.empty();
  const long result = SSL_get_verify_result(stream->Handle());
  const bool pinRefused = pinned && result == X509_V_ERR_APPLICATION_VERIFICATION;
  // Behind a pin that held, the library still tells of the faults of the chain that it overrode.
  const long verdict = pinRefused || !(pinned || options.Insecure) ? result : X509_V_OK;
  if (report) report(connected || verdict != X509_V_OK);
  if (pinRefused) co_return TlsHandshakeFailure("bad certificate: not the pinned one");
  if (verdict == X509_V_ERR_CERT_HAS_EXPIRED || verdict == X509_V_ERR_CERT_NOT_YET_VALID) {
    co_return TlsHandshakeFailure(failure::kBadClock);
  }
  if (verdict != X509_V_OK) {
    co_return TlsHandshakeFailure(fmt::format("bad certificate: {}", X509_verify_cert_error_string(verdict)));
  }
  if (!connected) co_return TlsHandshakeFailure(connected.error().Message);
  // Before a byte of the protocol is sent, whatever the library's steps were.
  if (pinned && !isPinned(SSL_get0_peer_certificate(stream->Handle()), options.CertificateSha256)) {
    co_return TlsHandshakeFailure("bad certificate: not the pinned one");
  }
  co_return stream;
}

}  // namespace fenwa::proxy
