/*
 * Builds the errors that panel requests end in: a Chinese message for the user, with technical
 * detail kept apart in Cause where there is some.
 */
#include "core/panel/errors.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/text.h"
#include "base/url.h"
#include "protocol/error_kinds.h"

namespace fenwa::panel {
namespace {

// Turns a body into one short line: "<h1>502</h1>Bad" becomes "502 Bad". The cut at 64 KiB bounds
// the work and comes before ValidUtf8 because it may split a character. A tag that the cut left
// open is removed too, through the "$" in kTag.
std::string excerpt(std::string_view body) {
  static const RE2 kTag("<[^>]*(>|$)");
  static const RE2 kBlanks(R"([\s\p{Z}\p{Cc}]+)");
  std::string text = ValidUtf8(body.substr(0, 64 << 10));
  RE2::GlobalReplace(&text, kTag, " ");
  RE2::GlobalReplace(&text, kBlanks, " ");
  return std::string(FirstRunes(Trim(text), 60));
}

}  // namespace

Error Unreachable(std::string_view address, const netx::Failure& failure) {
  return {.Message = fmt::format("网络连接失败，请稍后重试\n{}：{}", HostOf(address), failure.Description()),
          .Cause = failure.Detail,
          .ForUser = true};
}

Error NotPanelData(const netx::Response& response) {
  const std::string text = excerpt(response.Body);
  return {.Message = fmt::format("HTTP {}，返回的不是面板数据{}{}", response.Status, text.empty() ? "" : "：",
                                 text)};
}

Error RequestFailed(int status) { return Refuse(fmt::format("请求失败（{}）", status), {}, status).error(); }

Error Malformed(std::string cause) {
  return {.Message = "服务器返回格式错误", .Cause = std::move(cause), .ForUser = true};
}

Error SignInExpired() { return Refuse("登录已过期，请重新登录", protocol::kKindAuth, 403).error(); }

}  // namespace fenwa::panel
