#pragma once

#include "base/result.h"
#include "base/unique_fd.h"
#include "proxy/address.h"
#include "proxy/async/descriptor.h"
#include "proxy/stream.h"

namespace fenwa::proxy {

struct AddressSlot;

// A listening TCP socket.
class Listener {
 public:
  struct Accepted {
    StreamPtr Client;
    Endpoint Peer;   // An IPv4 peer of an IPv6 socket is given in its IPv4 form,
    Endpoint Local;  // and so is the address that it connected to.
  };

  // Port 0 takes any free one.
  static Result<Listener> Open(const Endpoint& local);

  Endpoint Local() const;
  // Never fails: a connection for which the process has no descriptor, or none in the proxied connections'
  // part, is closed, and the wait goes on.
  Task<Accepted> Accept();

 private:
  explicit Listener(Descriptor socket);
  // Out of descriptors: the connection that the spare could take, if any.
  UniqueFd acceptOnSpare(AddressSlot& peer);

  Descriptor socket_;
  Endpoint local_;
  UniqueFd spare_;  // Given up for a moment to accept a connection that has no descriptor.
};

}  // namespace fenwa::proxy
