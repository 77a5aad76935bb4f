#include "base/url.h"

#include <algorithm>

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "base/text.h"

namespace fenwa {
namespace {

// Percent-encodes every byte but ASCII letters, digits and `kept`.
std::string escape(std::string_view text, std::string_view kept) {
  std::string escaped;
  for (const char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || kept.contains(c)) {
      escaped += c;
    } else {
      escaped += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  return escaped;
}

}  // namespace

std::optional<Url> Url::Parse(std::string_view text) {
  const std::string escaped = escape(text, "-._~:/?#[]@!$&'()*+,;=%");
  const auto parsed = boost::urls::parse_uri(escaped);
  if (!parsed) return std::nullopt;
  const auto port = parsed->port().empty() ? 0 : ParseInt<uint16_t>(parsed->port());
  Url url{.Scheme = Lower(parsed->scheme()),
          .Host = Lower(parsed->host_address()),
          .Port = port.value_or(0),
          .Path = std::string(parsed->encoded_path()),
          .Query = std::string(parsed->encoded_query()),
          .Fragment = std::string(parsed->encoded_fragment())};
  const bool hostIsPlain = std::ranges::none_of(
      url.Host, [](unsigned char c) { return c <= ' ' || std::string_view("/\\?#@").contains(c); });
  if (!port || url.Host.empty() || !hostIsPlain) return std::nullopt;
  return url;
}

uint16_t Url::PortOrDefault() const {
  if (Port != 0) return Port;
  return Scheme == "https" ? 443 : 80;
}

std::string Url::Authority() const {
  const std::string host = Host.contains(':') ? "[" + Host + "]" : Host;
  return Port == 0 ? host : fmt::format("{}:{}", host, Port);
}

std::string Url::Origin() const { return Scheme + "://" + Authority(); }

std::string Url::Target() const { return (Path.empty() ? "/" : Path) + (Query.empty() ? "" : "?" + Query); }

std::string HostOf(std::string_view address) { return Url::Parse(address).value_or(Url{}).Host; }

std::string QueryEscape(std::string_view text) { return ReplaceAll(escape(text, "-._~ "), " ", "+"); }

std::string QueryUnescape(std::string_view text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte =
        text[i] == '%' && i + 2 < text.size() ? ParseInt<uint8_t>(text.substr(i + 1, 2), 16) : std::nullopt;
    if (byte) {
      plain += static_cast<char>(*byte);
      i += 2;
    } else {
      plain += text[i] == '+' ? ' ' : text[i];
    }
  }
  return plain;
}

std::optional<std::string> QueryValue(std::string_view query, std::string_view key) {
  for (const auto pair : Split(query, "&")) {
    const auto [name, value] = Cut(pair, "=").value_or(std::pair(pair, std::string_view()));
    if (QueryUnescape(name) == key) return QueryUnescape(value);
  }
  return std::nullopt;
}

}  // namespace fenwa
