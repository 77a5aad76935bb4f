#pragma once

#include <functional>
#include <memory>
#include <string>

#include <openssl/ssl.h>

namespace fenwa::testing {

// The first bytes of a real handshake, on a connection that `shape` has set up. Link OpenSSL::SSL.
inline std::string ClientHello(const std::function<void(SSL*)>& shape) {
  const std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  const std::unique_ptr<SSL, void (*)(SSL*)> connection(SSL_new(context.get()), SSL_free);
  SSL_set_bio(connection.get(), BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
  shape(connection.get());
  SSL_connect(connection.get());
  char* bytes = nullptr;
  const long size = BIO_get_mem_data(SSL_get_wbio(connection.get()), &bytes);
  return {bytes, static_cast<size_t>(size)};
}

}  // namespace fenwa::testing
