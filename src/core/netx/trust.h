#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/time.h"

struct ssl_ctx_st;
struct x509_store_st;

namespace fenwa::netx {

// The system's root certificates and the built-in ones, read once, when they are first needed.
class Roots {
 public:
  explicit Roots(std::vector<std::string> builtIn) : builtIn_(std::move(builtIn)) {}

  x509_store_st* Store();

 private:
  std::vector<std::string> builtIn_;
  std::once_flag loaded_;
  std::shared_ptr<x509_store_st> store_;
};

// Which certificates one connection accepts.
struct Trust {
  netx::Roots& Roots;
  std::span<const std::string> Pins;  // a leaf with one of these keys needs nothing else
  Duration Skew{};                    // added to the local time
  bool IgnoreDates = false;           // only for finding out what the date is

  // Makes a TLS context accept nothing but such a certificate for `host`. This object must outlive its
  // handshakes.
  bool Install(ssl_ctx_st* tls, const std::string& host) const;
};

}  // namespace fenwa::netx
