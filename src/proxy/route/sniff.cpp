#include <algorithm>

#include "base/text.h"
#include "proxy/router.h"

namespace fenwa::proxy {
namespace {

constexpr size_t kMaxSniffed = 16 * 1024;

// Reads fields off the front of a message. Past its end every field is empty and every number 0.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  bool Empty() const { return rest_.empty(); }

  std::string_view Take(size_t count) {
    const std::string_view field = count <= rest_.size() ? rest_.substr(0, count) : std::string_view();
    rest_.remove_prefix(std::min(count, rest_.size()));
    return field;
  }

  size_t Number(size_t width) {
    size_t number = 0;
    for (const char byte : Take(width)) number = number << 8 | static_cast<uint8_t>(byte);
    return number;
  }

  // A field that follows its own length.
  std::string_view Counted(size_t width) { return Take(Number(width)); }

 private:
  std::string_view rest_;
};

// Empty unless the text is a domain name in ASCII, as a ClientHello and a Host field must give it.
std::string domainOf(std::string_view host) {
  const auto address = Address::From(host, 0);
  if (!address || !address->IsName() || address->Name != host) return {};
  return Lower(TrimSuffix(host, "."));
}

std::string serverName(std::string_view clientHello) {
  Reader hello(clientHello);
  hello.Take(2 + 32);  // version and random
  hello.Counted(1);    // session
  hello.Counted(2);    // cipher suites
  hello.Counted(1);    // compression methods
  for (Reader extensions(hello.Counted(2)); !extensions.Empty();) {
    const size_t type = extensions.Number(2);
    Reader extension(extensions.Counted(2));
    if (type != 0) continue;
    Reader names(extension.Counted(2));
    return names.Number(1) == 0 ? domainOf(names.Counted(2)) : "";
  }
  return {};
}

// A ClientHello may be spread over several records.
Sniffed sniffTls(std::string_view bytes) {
  constexpr size_t kRecordHeader = 5;
  std::string handshake;
  while (bytes.size() >= kRecordHeader) {
    if (!bytes.starts_with("\x16\x03")) return {};
    const size_t length = Reader(bytes.substr(3)).Number(2);
    handshake += bytes.substr(kRecordHeader, length);
    bytes.remove_prefix(std::min(bytes.size(), kRecordHeader + length));

    Reader message(handshake);
    if (!message.Empty() && message.Number(1) != 1) return {};
    if (const auto hello = message.Counted(3); !hello.empty())
      return {.Protocol = "tls", .Domain = serverName(hello)};
  }
  return {.NeedMore = true};
}

Sniffed sniffHttp(std::string_view bytes) {
  constexpr std::string_view kMethods[] = {"GET ",    "POST ",    "HEAD ",  "PUT ",
                                           "DELETE ", "OPTIONS ", "PATCH ", "TRACE "};
  const auto begins = [bytes](std::string_view method) {
    return bytes.starts_with(method.substr(0, bytes.size()));
  };
  if (std::ranges::none_of(kMethods, begins)) return {};

  auto line = Cut(bytes, "\r\n");
  if (line && !line->first.contains(" HTTP/1.")) return {};
  while (line && (line = Cut(line->second, "\r\n"))) {
    if (line->first.empty()) return {.Protocol = "http"};
    const auto field = Cut(line->first, ":");
    if (!field || !EqualFold(field->first, "host")) continue;
    const auto host = HostPort::Parse(Trim(field->second), 80);
    return {.Protocol = "http", .Domain = host ? domainOf(host->Host) : ""};
  }
  return {.NeedMore = true};
}

}  // namespace

Sniffed Sniff(Network network, std::string_view firstBytes) {
  if (network != Network::Tcp) return {};
  Sniffed found =
      firstBytes.starts_with('\x16') ? sniffTls(firstBytes) : sniffHttp(firstBytes.substr(0, kMaxSniffed));
  found.NeedMore = found.NeedMore && firstBytes.size() < kMaxSniffed;
  return found;
}

}  // namespace fenwa::proxy
