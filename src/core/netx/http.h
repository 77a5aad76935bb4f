#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/time.h"

namespace fenwa::netx {

struct Request {
  std::string Method = "GET";  // or "POST"
  std::string URL;
  // "Authorization" and "Referer" stay behind when a redirect leads to another server.
  std::map<std::string, std::string> Headers;
  std::string Body;
  // When false it is sent at most once: not on another route, and not after a redirect.
  bool Repeatable = true;
  // Whether it may travel through the engine and through other programs, or only directly.
  bool PanelRoute = true;
  Duration Timeout = 30s;     // for all routes and redirects together; the context may end it sooner
  Duration IdleLimit = 60s;   // the longest silence of the server
  size_t MaxBytes = 8 << 20;  // of the body, after decompression
  // Takes the body of a 200 answer instead of Response::Body, with its announced length or -1.
  std::function<Result<>(std::string_view piece, int64_t total)> Sink;
};

struct Response {
  int Status = 0;
  std::map<std::string, std::string> Headers;  // names in lower case
  std::string Body;
  bool Secure = false;  // the request and every redirect went over HTTPS
  std::string URL;      // the address that gave this answer, after any redirects

  bool OK() const { return Status >= 200 && Status < 300; }
  std::string Header(const std::string& name) const {
    const auto header = Headers.find(name);
    return header == Headers.end() ? "" : header->second;
  }
};

// Why a request has no answer.
struct Failure {
  enum class Kind {
    Lookup,
    Connect,
    Timeout,
    Certificate,
    CertificateDate,
    TLS,
    Broken,
    TooLarge,
    Cancelled,
    Other
  };

  Kind Why = Kind::Other;
  std::string Detail;  // for the log; never holds the address's path or query
  bool Sent = false;   // the server may have received the request

  // A few words for the user.
  std::string_view Description() const;
};

using Outcome = std::expected<Response, Failure>;

}  // namespace fenwa::netx
