#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "proxy/engine/environment.h"
#include "proxy/options.h"
#include "proxy/stream.h"

struct ssl_ctx_st;

namespace fenwa::proxy {

// The client side of TLS 1.2 and 1.3 over any stream. It trusts the system's roots and the extra ones.
class TlsClient {
 public:
  // Fails when an extra root is not a PEM certificate.
  static Result<std::unique_ptr<TlsClient>> Create(const std::vector<std::string>& extraRoots);

  // Checks the certificate against `options.ServerName`, a name or an IP address, unless `options.Insecure`,
  // and that it is the one that `options.CertificateSha256` names whenever that is set.
  // The hook, if any, shapes the ClientHello; the protocols of `options.Alpn` replace those that it set.
  Task<Result<StreamPtr>> Handshake(StreamPtr inner, TlsOptions options, HelloHook hello = {});

 private:
  TlsClient();

  std::unique_ptr<ssl_ctx_st, void (*)(ssl_ctx_st*)> context_;
};

// The files of roots that TlsClient trusts beside the system's store: the one that OpenSSL's environment
// names, and the one that macOS keeps. Another TLS library loads them too, so that every node meets the same
// roots.
std::vector<std::string> RootFiles();

// "tls handshake: <cause>", for every TLS the proxy speaks.
std::unexpected<Error> TlsHandshakeFailure(std::string_view cause);

}  // namespace fenwa::proxy
