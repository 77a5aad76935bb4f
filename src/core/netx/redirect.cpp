#include "core/netx/redirect.h"

#include <curl/curl.h>

#include "base/defer.h"

namespace fenwa::netx {
namespace {

std::optional<Url> resolve(const Url& base, const std::string& location) {
  CURLU* url = curl_url();
  char* text = nullptr;
  const Defer release([&] {
    curl_free(text);
    curl_url_cleanup(url);
  });
  const bool resolved =
      curl_url_set(url, CURLUPART_URL, (base.Origin() + base.Target()).c_str(), 0) == CURLUE_OK &&
      curl_url_set(url, CURLUPART_URL, location.c_str(), CURLU_ALLOW_SPACE) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK;
  return resolved ? Url::Parse(text) : std::nullopt;
}

// The same server, or the usual step from its plain port up to its secure one.
bool keepsSecrets(const Url& from, const Url& to) {
  if (from.Host != to.Host) return false;
  if (from.Scheme == to.Scheme) return from.PortOrDefault() == to.PortOrDefault();
  return to.Scheme == "https" && from.PortOrDefault() == 80 && to.PortOrDefault() == 443;
}

}  // namespace

std::optional<Request> Redirected(const Request& request, const Url& from, const Response& response) {
  const bool keepsMethod = response.Status == 307 || response.Status == 308;
  const bool redirects = keepsMethod || (response.Status >= 301 && response.Status <= 303);
  const std::string location = response.Header("location");
  if (!redirects || location.empty() || !request.Repeatable) return std::nullopt;
  const std::optional<Url> to = resolve(from, location);
  if (!to || !to->IsHttp()) return std::nullopt;

  const bool trusted = keepsSecrets(from, *to);
  // A form holds a password, and means nothing as a GET.
  if (request.Method == "POST" && !(trusted && keepsMethod)) return std::nullopt;
  Request next = request;
  next.URL = to->Origin() + to->Target();
  if (!trusted) {
    next.Headers.erase("Authorization");
    next.Headers.erase("Referer");
  }
  return next;
}

}  // namespace fenwa::netx
