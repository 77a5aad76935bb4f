#pragma once

#include <memory>
#include <string>

#include "dnsmsg/message.h"
#include "proxy/async/task.h"
#include "proxy/dns/server_address.h"

namespace fenwa::proxy {

class Dialer;
class Outbound;
class TlsClient;

struct DnsReply {
  std::string Message;    // As the server sent it.
  dnsmsg::Answer Answer;  // What it says.
};

// A source of DNS answers. A reply is an answer to the question asked, possibly that there is no such name;
// a server that refuses or fails is an error. An exchange ends by itself within seconds.
class DnsTransport {
 public:
  virtual ~DnsTransport() = default;
  virtual Task<Result<DnsReply>> Exchange(std::string name, uint16_t type) = 0;
};

// How a server on the network is reached.
struct DnsPath {
  Dialer* Sockets = nullptr;
  TlsClient* Tls = nullptr;          // Needed for TLS and HTTPS.
  Outbound* Detour = nullptr;        // Carries the queries in place of Sockets, always over TCP.
  DnsTransport* Resolver = nullptr;  // Looks the server's name up when there is no detour.
};

// A server over UDP, TCP, TLS or HTTPS. What `path` points to must outlive every exchange.
std::unique_ptr<DnsTransport> NewServerTransport(DnsServerAddress address, DnsPath path);

}  // namespace fenwa::proxy
