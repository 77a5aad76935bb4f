#pragma once

#include <string>
#include <string_view>

#include "base/ip.h"
#include "base/result.h"

namespace fenwa::proxy {

// Where a DNS server is and how it is spoken to.
struct DnsServerAddress {
  enum class Protocol { Udp, Tcp, Tls, Https };

  Protocol Over = Protocol::Udp;
  HostPort Server;
  std::string Path;  // Of a server over HTTPS.

  bool Secure() const { return Over == Protocol::Tls || Over == Protocol::Https; }

  // "1.2.3.4" or the same after "udp://", "tcp://", "tls://" or "https://", with or without a port.
  static Result<DnsServerAddress> Parse(std::string_view text);
};

}  // namespace fenwa::proxy
