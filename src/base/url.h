#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fenwa {

// An absolute address with a host.
struct Url {
  std::string Scheme;    // lower case
  std::string Host;      // lower case, without brackets; never empty
  uint16_t Port = 0;     // 0 when the address names none
  std::string Path;      // as written, escapes kept
  std::string Query;     // the same, without "?"
  std::string Fragment;  // the same, without "#"

  // Blanks and characters beyond ASCII are accepted and escaped, as a browser does.
  static std::optional<Url> Parse(std::string_view text);

  bool IsHttp() const { return Scheme == "http" || Scheme == "https"; }
  // Port, else 443 for "https" and 80 for anything else.
  uint16_t PortOrDefault() const;
  std::string Authority() const;  // "host" or "host:port"
  std::string Origin() const;     // "scheme://" and the authority
  std::string Target() const;     // path and query as in a request line; at least "/"
};

// The lower-case host of an address; empty when it does not parse.
std::string HostOf(std::string_view address);

// For a key or value of a query or form body: a blank is "+".
std::string QueryEscape(std::string_view text);
std::string QueryUnescape(std::string_view text);
// The unescaped value of the first `key` in a query.
std::optional<std::string> QueryValue(std::string_view query, std::string_view key);

}  // namespace fenwa
