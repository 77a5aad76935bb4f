#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/result.h"
#include "base/time.h"
#include "platform/connection_owner.h"
#include "proxy/options.h"

struct ssl_st;

namespace fenwa::proxy {

class DnsTransport;
class Outbound;
struct Runtime;

// Numbered as the core's log numbers its levels.
enum class LogLevel { Error = 2, Warning = 3, Info = 4, Debug = 5 };

// Shapes the ClientHello of a connection to a node, before its handshake. The report that it answers, if any,
// is told whether the server's side of the handshake got through; a bad certificate still did. A handshake
// that is cancelled reports nothing.
using HelloReport = std::function<void(bool gotThrough)>;
using HelloHook = std::function<HelloReport(ssl_st* connection, const TlsOptions& options)>;

using OutboundFactory = std::function<Result<std::unique_ptr<Outbound>>(const OutboundOptions&, Runtime&)>;
// The DNS server of a tag, among those that the document lists earlier; null when there is none.
using DnsFinder = std::function<DnsTransport*(const std::string& tag)>;
using DnsFactory =
    std::function<Result<std::unique_ptr<DnsTransport>>(const DnsServerOptions&, const DnsFinder&)>;
// The user whose socket a connection comes from, as `platform::ConnectionUser` answers.
using SocketUser = std::function<std::optional<uid_t>(platform::Transport, const IP& address, uint16_t port,
                                                      const IP& peer, uint16_t peerPort)>;

struct Timeouts {
  Duration Handshake = 10s;    // For a client to say where it wants to go.
  Duration Dial = 20s;         // For routing a connection and opening it through its outbound.
  Duration HalfClosed = 2min;  // Of silence, after one side has finished sending.
  Duration UdpIdle = 2min;
  // Of silence both ways on an open connection. Mail clients renew IMAP IDLE every 29 minutes at most, and
  // push channels and the keep-alives of SSH and database sessions speak well within half an hour, so an
  // hour ends only what has been forgotten.
  Duration Idle = 1h;
  // Open at once from one address of another computer, through a shared inbound: twice as many as a browser
  // opens at most, so that a computer that shares this one's connection fits, with room for its other
  // programs.
  int NeighbourConnections = 512;
  // Notices in one turn of the instance's loop from which on new connections are relayed, and TCP connections
  // made, on loops of their own: that costs each a little more, but spreads a flood of them over the
  // processors.
  size_t BusyTurnNotices = 4;
};

// What the program gives an instance beside its option document. Every function but `Owner` is called on the
// instance's own thread: it must be brief and must not call the instance.
struct Environment {
  std::function<void(LogLevel, const std::string&)> Log;
  // Called on a thread of its own, and may take a while; the system's lookup when empty.
  SocketUser Owner;
  HelloHook Hello;
  std::map<std::string, OutboundFactory> OutboundTypes;
  std::map<std::string, DnsFactory> DnsTypes;
  Timeouts Limits;
};

}  // namespace fenwa::proxy
