/*
 * Decides whether a server's certificate is acceptable in a TLS handshake. Install gives a TLS
 * context the shared root store, the time and host rules, and verify as its callback, with the
 * Trust itself as the argument. During the handshake verify compares the leaf's key with the pins
 * and, failing a match, has OpenSSL check the chain. The first call of Store fills the store.
 */
#include "core/netx/trust.h"

#include <algorithm>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/ip.h"

namespace fenwa::netx {
namespace {

// Takes the first certificate of the text and skips a text that holds none. The store keeps a
// reference of its own, so this one is freed.
void addRoot(X509_STORE* store, const std::string& pem) {
  BIO* text = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (X509* root = PEM_read_bio_X509(text, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, root);
    X509_free(root);
  }
  BIO_free(text);
}

// OpenSSL decodes a certificate's extensions when it is first used, and publishes them in a way that
// ThreadSanitizer cannot see. Done before the store is shared, handshakes only ever read them.
void decodeExtensions(X509_STORE* store) {
  const auto* objects = X509_STORE_get0_objects(store);
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    if (X509* root = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i))) X509_check_purpose(root, -1, 0);
  }
}

// The Base64 of the SHA-256 over the DER public key, so a renewed certificate with the same key
// keeps its pin. Empty when encoding fails.
std::string pinOf(X509* certificate) {
  unsigned char* der = nullptr;
  const int size = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
  if (size <= 0) return {};
  std::string pin =
      Base64Encode(crypto::Sha256({reinterpret_cast<const char*>(der), static_cast<size_t>(size)}));
  OPENSSL_free(der);
  return pin;
}

int verify(X509_STORE_CTX* chain, void* argument) {
  const auto pins = static_cast<const Trust*>(argument)->Pins;
  const std::string pin = pinOf(X509_STORE_CTX_get0_cert(chain));
  // A match ends the check here: the chain, the dates and the host rules matter only without one.
  if (!pin.empty() && std::ranges::find(pins, pin) != pins.end()) return 1;
  // OpenSSL may answer with a negative number for an internal error, which must not count as
  // acceptance.
  return X509_verify_cert(chain) > 0;
}

}  // namespace

X509_STORE* Roots::Store() {
  std::call_once(loaded_, [this] {
    store_.reset(X509_STORE_new(), X509_STORE_free);
    X509_STORE_set_default_paths(store_.get());
    X509_STORE_load_file(store_.get(),
                         "/etc/ssl/cert.pem");  // macOS keeps its roots where OpenSSL does not look
    for (const std::string& pem : builtIn_) addRoot(store_.get(), pem);
    decodeExtensions(store_.get());
    // Roots that did not load leave errors in this thread's queue, where a later TLS call could
    // take them for its own.
    ERR_clear_error();
  });
  return store_.get();
}

bool Trust::Install(SSL_CTX* tls, const std::string& host) const {
  SSL_CTX_set1_cert_store(tls, Roots.Store());
  SSL_CTX_set_verify(tls, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(tls, verify, const_cast<Trust*>(this));

  X509_VERIFY_PARAM* rules = SSL_CTX_get0_param(tls);
  if (IgnoreDates) {
    X509_VERIFY_PARAM_set_flags(rules, X509_V_FLAG_NO_CHECK_TIME);
  } else {
    X509_VERIFY_PARAM_set_time(rules, UnixSeconds(std::chrono::system_clock::now()) + Millis(Skew) / 1000);
  }
  X509_VERIFY_PARAM_set_hostflags(rules, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // An address is compared with the certificate's IP entries, a name with its DNS names.
  return IP::Parse(host) ? X509_VERIFY_PARAM_set1_ip_asc(rules, host.c_str()) == 1
                         : X509_VERIFY_PARAM_set1_host(rules, host.data(), host.size()) == 1;
}

}  // namespace fenwa::netx
