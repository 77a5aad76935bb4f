#include "core/api/dispatcher.h"

#include <algorithm>

namespace fenwa::api {
namespace {

// The language travels on to the panel in a header, so only these pass.
constexpr std::string_view kLanguages[] = {"zh-CN", "zh-TW", "en-US", "ja-JP"};

}  // namespace

std::optional<Response> Dispatcher::RespondAtOnce(const Request& request) {
  const auto route = routes_.Find(request.Method, request.Path);
  if (!route) return ErrorResponse(route.error().Status, route.error().Message);
  const User* user = (*route)->Options.Immediate ? host_.Find(request.Peer.Uid) : nullptr;
  if (!user) return std::nullopt;
  return run({}, **route, *user, request);
}

Response Dispatcher::Respond(const Context& ctx, const Request& request) {
  const auto route = routes_.Find(request.Method, request.Path);
  if (!route) return ErrorResponse(route.error().Status, route.error().Message);
  const auto user = host_.Open(request.Peer.Uid);
  if (!user) return ErrorResponse(500, user.error().Message);
  return run(ctx, **route, **user, request);
}

Response Dispatcher::run(const Context& ctx, const RouteTable::Entry& route, const User& user,
                         const Request& request) {
  Call call{user, ctx.WithTimeout(route.Options.Timeout), host_, request};
  if (std::ranges::count(kLanguages, request.Language) != 0) call.Ctx.Language = request.Language;
  try {
    return route.Handler(call);
  } catch (const std::exception& error) {
    // A library's exception in one request must not end a process that carries everyone's traffic.
    return ErrorResponse(500, error.what());
  }
}

}  // namespace fenwa::api
