#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/context.h"
#include "core/api/host.h"
#include "core/api/message.h"
#include "protocol/routes.h"

namespace fenwa::api {

// One request as its handler sees it, with the context of the user who sent it.
struct Call : User {
  Context Ctx;  // ends at the route's deadline or when the core stops; carries the user's language
  api::Host& Host;
  const api::Request& Request;

  // The value of a query key; empty without one.
  std::string Param(std::string_view key) const;
  // Whether the query says "key=1".
  bool Flag(std::string_view key) const { return Param(key) == "1"; }
};

struct RouteOptions {
  Duration Timeout = 65s;  // The desktop application waits for 70 s.
  // The handler never waits for anything, so it may run on the server's own thread. Others get a thread each.
  bool Immediate = false;
};

// The handlers of the control API. A handler returns nothing, or anything that Answer takes:
//
//   routes.Add(protocol::kNodes, [](const Call& call) { return call.App.Nodes(); });
//   routes.Add<Credentials>(protocol::kLogin, [](const Call& call, const Credentials& body) { … });
//
// The second form reads the JSON body into a record first, and answers 400 when it does not fit.
class RouteTable {
 public:
  struct Entry {
    protocol::Route Route;
    std::function<Response(const Call&)> Handler;
    RouteOptions Options;
  };

  template <class Body = void, class F>
  void Add(protocol::Route route, F handler, RouteOptions options = {}) {
    const auto respond = [handler](const Call& call) {
      if constexpr (std::is_void_v<Body>) {
        return answerOf(handler, call);
      } else {
        const auto body = json::Decode<Body>(call.Request.Body);
        return body ? answerOf(handler, call, *body)
                    : ErrorResponse(400, "bad request: " + body.error().Message);
      }
    };
    entries_.push_back({route, respond, options});
  }

  // Fails with status 404 for an unknown path, and 405 for a known one with another method.
  Result<const Entry*> Find(std::string_view method, std::string_view path) const;

 private:
  static Response answerOf(const auto& handler, const auto&... arguments) {
    if constexpr (std::is_void_v<decltype(handler(arguments...))>) {
      handler(arguments...);
      return Answer(Result<>());
    } else {
      return Answer(handler(arguments...));
    }
  }

  std::vector<Entry> entries_;
};

}  // namespace fenwa::api
