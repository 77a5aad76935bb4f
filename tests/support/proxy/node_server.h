#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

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
  // The SHA-256 of the certificate as openssl prints it: upper-case pairs of hex digits between colons.
  std::string Sha256() const;

 private:
  TempDir folder_;
};

// What fenwa-peer allows each client: by default the limits that real servers ship with, the idle time-out
// among the short ones that some set.
struct ServerLimits {
  int Streams = 100;                      // bidirectional streams open at once
  std::chrono::milliseconds Idle{4000};   // of a quiet QUIC connection
  std::chrono::milliseconds Dial{30000};  // to a client's destination
};

// Runs the independent server that speaks what `node` describes, on a free port of loopback.
//
// "hysteria2", "tuic" and "anytls" are served by our own fenwa-peer, which knows nothing of the client. For
// hysteria2 a node whose `Hysteria2.Ports` has N entries (their values ignored) gets N free ports, written
// back into Ports, ServerPort being the first; the client hops between them keeping its own local address
// (QUIC migration is off on that server). `Hysteria2.Obfs` = "salamander" gets a key unless it has one. tuic
// derives its token with the TLS exporter, label the UUID's 16 raw bytes and context the password, 32 bytes
// long.
class NodeServer {
 public:
  // How fenwa-peer misbehaves; other servers take only None.
  enum class Fault {
    None,
    Reject,      // refuses every client as it refuses wrong credentials
    Reset,       // accepts, then resets each stream (the session, for anytls)
    Stall,       // completes the TLS or QUIC handshake, never answers the protocol
    Mute,        // never answers a packet or byte, not even the handshake
    Forge,       // answers with malformed or forged frames
    Flood,       // floods the client with datagrams, frames or streams
    Dissociate,  // tuic: ends each association a moment after each answer
  };

  using Limits = ServerLimits;

  // `node` needs its type and, where they apply, method, TLS and transport. The server is the one made for
  // that protocol, unless that one lacks a layer or `general` asks for the server that speaks them all.
  NodeServer(proxy::OutboundOptions node, const Certificate& certificate, bool general = false);
  NodeServer(proxy::OutboundOptions node, const Certificate& certificate, Fault fault, Limits limits = {});
  NodeServer(proxy::OutboundOptions node, const Certificate& certificate, Limits limits);

  // With its tag, the server's address and the credentials filled in.
  const proxy::OutboundOptions& Node() const { return node_; }

  // Stops the server's process, so that it sends nothing at all as a host that has gone does, or lets it go
  // on.
  void Pause(bool paused) const;
  // Kills fenwa-peer and starts it again on the same ports, as a server that crashes and comes back, with
  // nothing of its connections left.
  void Restart();

  // For "shadowsocks": as many processes of the server in all, on the one port, among which the system shares
  // out the connections; so that one server's thread does not limit what a client can reach.
  void Spread(int processes);

 private:
  NodeServer(proxy::OutboundOptions node, const Certificate& certificate, bool general, Fault fault,
             Limits limits);

  // Starts fenwa-peer and waits until it listens.
  void startPeer();

  proxy::OutboundOptions node_;
  TempDir folder_;
  std::vector<std::string> peer_;  // fenwa-peer's command, when the server is that.
  std::optional<ChildProcess> process_;
  std::deque<ChildProcess> more_;  // Which never move.
};

// Waits until the program accepts connections on that port; throws with its output when it does not.
void AwaitListening(ChildProcess& program, uint16_t port);

}  // namespace fenwa::testing
