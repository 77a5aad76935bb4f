#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "proxy/options.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/network.h"
#include "support/proxy/sockets.h"

namespace fenwa::bench {

// A proxy client under measurement: a process of its own with a SOCKS5 port.
class Client {
 public:
  // Our instance, as this program runs it when it is given "proxy" and a document.
  explicit Client(proxy::Options options);
  // The independent client for a Shadowsocks or Trojan node.
  Client(const proxy::OutboundOptions& node, const std::string& certificateFile);

  uint16_t Port() const { return port_; }
  pid_t Pid() const { return process_->Pid(); }

 private:
  uint16_t port_ = testing::FreePort();
  testing::TempDir folder_;
  std::optional<testing::ChildProcess> process_;
};

// The plain QUIC client, on one thread, signed in to the Hysteria 2 server of `node`. It reads one stream at
// a time and drops what it reads.
class QuicReader {
 public:
  QuicReader(const proxy::OutboundOptions& node, const std::string& certificateFile, std::string_view origin);

  pid_t Pid() const { return process_->Pid(); }
  // The bytes of one download from the origin, over `span`.
  double Download(Duration span);

 private:
  uint16_t port_ = testing::FreePort();
  std::optional<testing::ChildProcess> process_;
  std::optional<testing::Socket> control_;
};

// Runs an instance from the document in that file until the process is killed.
void RunProxy(const std::string& file);

std::string ThisProgram();

}  // namespace fenwa::bench
