// How a request reaches the panel; api.cpp holds the endpoints.

#include <algorithm>

#include <fmt/format.h>

#include "base/json_member.h"
#include "base/text.h"
#include "base/url.h"
#include "core/panel/api.h"
#include "core/panel/errors.h"

namespace fenwa::panel {
namespace {

constexpr Duration kAttemptLimit = 15s;
// The caller's deadline decides; this only bounds a caller that has none.
constexpr Duration kUnrepeatableLimit = 10min;

constexpr std::string_view kRepeatablePosts[] = {"passport/auth/login", "user/coupon/check",
                                                 "user/gift-card/check", "user/ticket/close"};
// Reads as far as the method goes, but each one changes something on the panel, so it is sent only once.
constexpr std::string_view kChangingGets[] = {"user/resetSecurity", "user/invite/save"};

std::string encode(const auto& pairs) {
  std::vector<std::string> encoded;
  for (const auto& [key, value] : pairs) {
    if (!value.empty()) encoded.push_back(QueryEscape(key) + "=" + QueryEscape(value));
  }
  return Join(encoded, "&");
}

netx::Request prepare(const Context& ctx, std::string_view method, std::string_view path,
                      const std::string& token) {
  const bool get = method == "GET";
  const bool repeatable =
      get ? std::ranges::count(kChangingGets, path) == 0 : std::ranges::count(kRepeatablePosts, path) > 0;
  const Duration limit = get || repeatable ? kAttemptLimit : kUnrepeatableLimit;
  return {.Method = std::string(method),
          .Headers = {{"Accept", "application/json"},
                      {"Authorization", token},
                      {"Content-Language", ctx.Language.empty() ? "zh-CN" : ctx.Language},
                      {"Referer", ctx.Referer}},
          .Repeatable = repeatable,
          .Timeout = limit,
          .IdleLimit = limit};
}

Result<json::Value> judge(int status, json::Value answer, bool withToken) {
  if (status >= 200 && status < 300) return answer;
  if ((status == 401 || status == 403) && withToken) return Fail(SignInExpired());
  const json::Value& message = json::Member(answer, "message");
  if (!message.is_string() || message.get_string().empty()) return Fail(RequestFailed(status));
  return Refuse(std::string(message.get_string()), {}, status);
}

}  // namespace

API::API(const tenant::Config& tenant, netx::Stack& stack, Domains& domains,
         std::function<std::string()> token)
    : tenant_(tenant), stack_(stack), domains_(domains), token_(std::move(token)) {}

Result<json::Value> API::get(const Context& ctx, std::string_view path, Pairs query) {
  return request(ctx, "GET", path, query);
}

Result<json::Value> API::post(const Context& ctx, std::string_view path, Pairs form) {
  return request(ctx, "POST", path, form);
}

Result<json::Value> API::request(const Context& ctx, std::string_view method, std::string_view path,
                                 Pairs pairs) {
  const bool needsToken = path.starts_with("user/");
  const std::string token = needsToken ? token_() : "";
  if (needsToken && token.empty()) return Fail(SignInExpired());

  netx::Request request = prepare(ctx, method, path, token);
  std::string target = fmt::format("{}/{}", tenant_.APIPath, path);
  if (std::string encoded = encode(pairs); method == "POST") {
    request.Body = std::move(encoded);
  } else if (!encoded.empty()) {
    target += "?" + encoded;
  }

  Error last{.Message = "no panel domain"};
  for (const std::string& domain : domains_.Candidates()) {
    request.URL = domain + target;
    const netx::Outcome response = stack_.Do(ctx, request);
    if (auto answer = response ? json::Parse(response->Body) : Fail("no answer")) {
      domains_.MarkGood(domain);
      return judge(response->Status, *std::move(answer), needsToken);
    }
    // A page that is not the panel's says nothing about the sign-in, whatever its status.
    last = response ? NotPanelData(*response) : Unreachable(domain, response.error());
    if (!ctx.Cancelled()) domains_.MarkBad(domain);
    const bool mayHaveArrived = response || response.error().Sent;
    if (ctx.Done() || (mayHaveArrived && !request.Repeatable)) break;
  }
  return Fail(last);
}

}  // namespace fenwa::panel
