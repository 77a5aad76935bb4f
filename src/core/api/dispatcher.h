#pragma once

#include "core/api/route_table.h"
#include "core/api/server.h"

namespace fenwa::api {

// Hands each request to its route's handler, with the context of the user whom the kernel names as the sender
// and of no other.
class Dispatcher final : public Responder {
 public:
  Dispatcher(RouteTable routes, Host& host) : routes_(std::move(routes)), host_(host) {}

  std::optional<Response> RespondAtOnce(const Request& request) override;
  Response Respond(const Context& ctx, const Request& request) override;

 private:
  Response run(const Context& ctx, const RouteTable::Entry& route, const User& user, const Request& request);

  const RouteTable routes_;
  Host& host_;
};

}  // namespace fenwa::api
