#pragma once

#include <string>

#include "proxy/address.h"

namespace fenwa::proxy {

// What is known about one connection or UDP flow.
struct Metadata {
  std::string Inbound;  // The tag of the inbound that accepted it.
  Network Transport = Network::Tcp;
  Endpoint Source;       // The client's own socket.
  Endpoint Entry;        // Where that socket leads: the inbound's own, or under TUN the one it was sent to.
  Address Destination;   // What the outbound is asked to reach.
  std::string Domain;    // The destination's name, else the name read from the first bytes, else empty.
  std::string Protocol;  // The application protocol recognised in the first bytes, or empty.
};

}  // namespace fenwa::proxy
