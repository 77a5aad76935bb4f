#pragma once

#include <memory>
#include <optional>

#include "base/context.h"
#include "core/api/listener.h"
#include "core/api/message.h"

namespace fenwa::api {

// What gives a Server its answers.
class Responder {
 public:
  virtual ~Responder() = default;

  // Asked first, on the server's one thread, so it must never wait. None passes the request to Respond.
  virtual std::optional<Response> RespondAtOnce(const Request& request) = 0;
  // Asked on a thread of the request's own. The context ends when the server stops.
  virtual Response Respond(const Context& ctx, const Request& request) = 0;
};

struct ServerOptions {
  // When set, connections of anyone but this user and root are closed unread.
  std::optional<uid_t> Owner;
  // For a client to send its whole request, and again to take its answer.
  Duration ClientTimeout = 10s;
  // Of one user's connections that wait for the client; a further one displaces the oldest.
  size_t MaxWaiting = 128;
  // Of one user's requests in Respond; a further one is answered 503.
  size_t MaxRunning = 64;
};

// HTTP/1.1 on a Unix socket, one request for each connection, from construction to destruction.
//
// Neither a slow client nor a slow answer delays another client, and what one user can make it hold is
// bounded. A request runs to its end even when its client leaves. Idle, the server never wakes.
class Server {
 public:
  Server(const Listener& listener, Responder& responder, ServerOptions options = {});
  // Cancels the running requests, waits for them and sends their answers.
  ~Server();

 private:
  class Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace fenwa::api
