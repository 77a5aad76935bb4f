#pragma once

#include <optional>
#include <string>

#include "proxy/options.h"
#include "support/child_process.h"
#include "support/environment.h"

namespace fenwa::testing {

// A self-signed certificate for "localhost" and 127.0.0.1.
class Certificate {
 public:
  enum class Age { Valid, Expired };

  explicit Certificate(Age age = Age::Valid);

  std::string File() const { return folder_ / "certificate.pem"; }
  std::string KeyFile() const { return folder_ / "key.pem"; }
  std::string Pem() const;

 private:
  TempDir folder_;
};

// Runs the independent server that speaks what `node` describes, on a free port of loopback.
class NodeServer {
 public:
  // `node` needs its type and, where they apply, method, TLS and transport. The server is the one made for
  // that protocol, unless that one lacks a layer or `general` asks for the server that speaks them all.
  NodeServer(proxy::OutboundOptions node, const Certificate& certificate, bool general = false);

  // With its tag, the server's address and the credentials filled in.
  const proxy::OutboundOptions& Node() const { return node_; }

 private:
  proxy::OutboundOptions node_;
  TempDir folder_;
  std::optional<ChildProcess> process_;
};

// Waits until the program accepts connections on that port; throws with its output when it does not.
void AwaitListening(ChildProcess& program, uint16_t port);

}  // namespace fenwa::testing
