#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "support/proxy/sockets.h"
#include "support/sandbox/sandbox.h"
#include "support/uplink.h"

namespace fenwa::testing {

// Sends random bytes to echo servers beyond the uplink. A flow may be refused, cut or left without an answer,
// but a byte that comes back other than it was sent fails the test. Safe to use from several threads.
class EchoTraffic {
 public:
  EchoTraffic(const Uplink& uplink, const SandboxInfo& sandbox);

  // One flow through the SOCKS proxy at that port, or with 0 along the system's routes. True when all of it
  // came back.
  bool Stream(uint16_t proxy, size_t size);
  bool Datagram(uint16_t proxy, size_t size);

  int64_t BytesVerified() const { return verified_; }

 private:
  bool verify(std::string_view sent, std::string_view received);

  const SandboxInfo& sandbox_;
  std::optional<TcpServer> echo_;
  std::atomic<int64_t> verified_ = 0;
};

}  // namespace fenwa::testing
