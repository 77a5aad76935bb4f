#include "core/sub/read_nodes.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/text.h"
#include "core/sub/region.h"

namespace fenwa::sub {
namespace {

using proxy::OutboundOptions;

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> choices) {
  return std::ranges::find(choices, text) != choices.end();
}

std::string word(const YamlValue& value) { return Lower(Trim(value.Text())); }

// Hosts, paths and headers end up in request lines, where a line break would start a new one.
bool isOneLine(std::string_view text) {
  return std::ranges::none_of(text, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

bool isHost(std::string_view text) {
  static const RE2 kHost(R"([\w.:-]{1,253})");
  return RE2::FullMatch(text, kHost);
}

bool isUuid(std::string_view text) {
  static const RE2 kUuid("[[:xdigit:]]{8}(-[[:xdigit:]]{4}){3}-[[:xdigit:]]{12}");
  return RE2::FullMatch(text, kUuid);
}

// Servers take an id of 1 to 30 bytes that is not a UUID as the name of a version 5 UUID (RFC 4122) in the
// all-zero namespace.
std::string userId(const YamlValue& value) {
  const std::string& text = value.Text();
  if (text.empty() || text.size() > 30) return Lower(Trim(text));
  std::string bytes = crypto::Sha1(std::string(16, '\0') + text).substr(0, 16);
  bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x50);
  bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
  std::string id = HexEncode(bytes);
  for (const size_t place : {8, 13, 18, 23}) id.insert(place, 1, '-');
  return id;
}

// A whole number of at most `limit`, as it stands or quoted; 0 when there is none.
std::optional<int> count(const YamlValue& value, int limit) {
  const std::string_view text = Trim(value.Text());
  if (text.empty()) return 0;
  const auto number = ParseInt<int>(text);
  return number && *number >= 0 && *number <= limit ? number : std::nullopt;
}

// A bandwidth in Mbit/s: a bare number is one, else a number with its unit ("50 Mbps", "1g", "500 kbps").
std::optional<int> megabits(const YamlValue& value) {
  static const RE2 kRate(R"((\d{1,9}) ?([kmgt]?)(b|bps)?)");
  const std::string text = word(value);
  if (text.empty()) return 0;
  std::string digits;
  std::string prefix;
  std::string bits;
  if (!RE2::FullMatch(text, kRate, &digits, &prefix, &bits)) return std::nullopt;
  const int64_t number = *ParseInt(digits);
  const int64_t rate = prefix.empty()  ? (bits.empty() ? number : number / 1'000'000)
                       : prefix == "k" ? number / 1'000
                       : prefix == "m" ? number
                       : prefix == "g" ? number * 1'000
                                       : number * 1'000'000;
  if (rate > INT32_MAX) return std::nullopt;
  return number > 0 ? std::max<int>(static_cast<int>(rate), 1) : 0;
}

// "15", or a range "8-15" whose low end is first; both ends 0 when there is none.
std::optional<std::pair<int, int>> countRange(const YamlValue& value, int limit) {
  const auto range = Cut(Trim(value.Text()), "-");
  if (!range) {
    const auto single = count(value, limit);
    return single ? std::optional(std::pair(*single, *single)) : std::nullopt;
  }
  const auto low = ParseInt<int>(Trim(range->first));
  const auto high = ParseInt<int>(Trim(range->second));
  if (!low || !high || *low < 1 || *low > *high || *high > limit) return std::nullopt;
  return std::pair(*low, *high);
}

bool isPort(int64_t port) { return port >= 1 && port <= 65535; }

// "443,20000-30000" as its pieces, each a port or an ascending range.
std::optional<std::vector<std::string>> portList(const YamlValue& value) {
  std::vector<std::string> pieces;
  if (Trim(value.Text()).empty()) return pieces;
  for (const std::string_view piece : Split(Trim(value.Text()), ",")) {
    const auto range = Cut(piece, "-");
    const auto low = ParseInt(Trim(range ? range->first : piece));
    const auto high = range ? ParseInt(Trim(range->second)) : low;
    if (!low || !high || !isPort(*low) || !isPort(*high) || *low > *high) return std::nullopt;
    pieces.push_back(*low == *high ? std::to_string(*low) : fmt::format("{}-{}", *low, *high));
  }
  return pieces;
}

bool readServer(const YamlValue& entry, OutboundOptions& out) {
  std::string_view server = Trim(entry["server"].Text());
  if (server.starts_with('[') && server.ends_with(']')) server = server.substr(1, server.size() - 2);
  std::string portText(Trim(entry["port"].Text()));
  // A node that hops over ports may name no port of its own.
  const std::vector<std::string>& hops = out.Hysteria2.Ports;
  if (portText.empty() && !hops.empty()) portText = hops[0].substr(0, hops[0].find('-'));
  const int64_t port = ParseInt(portText).value_or(0);
  if (!isHost(server) || !isPort(port)) return false;
  out.Server = server;
  out.ServerPort = static_cast<int>(port);
  return true;
}

bool readHysteria2(const YamlValue& entry, OutboundOptions& out) {
  out.Password = entry["password"].Text();
  if (out.Password.empty()) out.Password = entry["auth"].Text();
  auto& own = out.Hysteria2;
  const auto ports = portList(entry["ports"]);
  const auto hop = countRange(entry["hop-interval"], 86'400);
  const auto up = megabits(entry["up"]);
  const auto down = megabits(entry["down"]);
  if (!ports || !hop || !up || !down) return false;
  own.Ports = *ports;
  own.HopIntervalSeconds = hop->first;
  if (hop->second > hop->first) own.HopIntervalMaxSeconds = hop->second;
  own.UpMbps = *up;
  own.DownMbps = *down;
  own.Obfs = word(entry["obfs"]);
  own.ObfsPassword = entry["obfs-password"].Text();
  return !out.Password.empty() &&
         (own.Obfs.empty() || (own.Obfs == "salamander" && !own.ObfsPassword.empty()));
}

bool readTuic(const YamlValue& entry, OutboundOptions& out) {
  out.Uuid = word(entry["uuid"]);
  out.Password = entry["password"].Text();
  auto& own = out.Tuic;
  own.CongestionControl = ReplaceAll(word(entry["congestion-controller"]), "-", "_");
  own.UdpRelayMode = word(entry["udp-relay-mode"]);
  own.ZeroRtt = entry["reduce-rtt"].IsTrue();
  const auto heartbeat = count(entry["heartbeat-interval"], 3'600'000);
  const auto timeout = count(entry["request-timeout"], 3'600'000);
  if (!heartbeat || !timeout) return false;
  own.HeartbeatMs = *heartbeat;
  own.RequestTimeoutMs = *timeout;
  // A token instead of a user is the protocol's fourth version.
  return isUuid(out.Uuid) && !out.Password.empty() &&
         isOneOf(own.CongestionControl, {"", "cubic", "new_reno", "bbr"}) &&
         isOneOf(own.UdpRelayMode, {"", "native", "quic"});
}

bool readAnyTls(const YamlValue& entry, OutboundOptions& out) {
  out.Password = entry["password"].Text();
  out.NoUdp = !entry["udp"].IsNull() && !entry["udp"].IsTrue();
  auto& own = out.AnyTls;
  const auto check = count(entry["idle-session-check-interval"], 86'400);
  const auto timeout = count(entry["idle-session-timeout"], 86'400);
  const auto least = count(entry["min-idle-session"], 1'000);
  if (!check || !timeout || !least) return false;
  own.IdleCheckSeconds = *check;
  own.IdleTimeoutSeconds = *timeout;
  own.MinIdleSessions = *least;
  return !out.Password.empty();
}

bool readProtocol(std::string_view type, const YamlValue& entry, OutboundOptions& out) {
  out.Type = type == "ss" ? "shadowsocks" : type == "socks5" ? "socks" : type;
  if (type == "hysteria2") return readHysteria2(entry, out);
  if (type == "tuic") return readTuic(entry, out);
  if (type == "anytls") return readAnyTls(entry, out);
  if (type == "ss") {
    out.Method = word(entry["cipher"]);
    out.Password = entry["password"].Text();
    return !out.Password.empty() && entry["plugin"].Text().empty() &&
           isOneOf(out.Method, {"aes-128-gcm", "aes-256-gcm", "chacha20-ietf-poly1305"});
  }
  if (type == "trojan") {
    out.Password = entry["password"].Text();
    return !out.Password.empty() && !entry["ss-opts"]["enabled"].IsTrue();
  }
  if (type == "vmess") {
    out.Uuid = userId(entry["uuid"]);
    out.Method = word(entry["cipher"]);
    return isUuid(out.Uuid) && isOneOf(out.Method, {"", "auto", "aes-128-gcm", "chacha20-poly1305", "none"});
  }
  if (type == "vless") {
    out.Uuid = userId(entry["uuid"]);
    return isUuid(out.Uuid) && isOneOf(word(entry["encryption"]), {"", "none"});
  }
  out.Username = entry["username"].Text();
  out.Password = entry["password"].Text();
  return type == "http" || (type == "socks5" && std::max(out.Username.size(), out.Password.size()) <= 255);
}

// The SHA-256 of a certificate, as 64 hex digits or 32 pairs of them between colons; empty when none is set.
std::optional<std::string> certificatePin(const YamlValue& value) {
  static const RE2 kPin(R"([[:xdigit:]]{64}|[[:xdigit:]]{2}(:[[:xdigit:]]{2}){31})");
  const std::string text = word(value);
  if (text.empty()) return std::string();
  if (!RE2::FullMatch(text, kPin)) return std::nullopt;
  return ReplaceAll(text, ":", "");
}

bool readTls(const YamlValue& entry, OutboundOptions& out) {
  if (entry["reality-opts"].IsMap() || !word(entry["flow"]).empty()) return false;
  const bool quic = isOneOf(out.Type, {"hysteria2", "tuic"});
  const bool always = quic || isOneOf(out.Type, {"trojan", "anytls"});
  if (out.Type == "shadowsocks" || (!always && !entry["tls"].IsTrue())) return true;
  out.Tls.Enabled = true;
  out.Tls.ServerName = word(entry["servername"]);
  if (out.Tls.ServerName.empty()) out.Tls.ServerName = word(entry["sni"]);
  out.Tls.NoServerName = out.Type == "tuic" && entry["disable-sni"].IsTrue();
  out.Tls.Insecure = entry["skip-cert-verify"].IsTrue();
  // The provider's pin holds with or without the certificate check; a node whose pin does not read is not
  // used.
  const auto pin = certificatePin(entry["fingerprint"]);
  if (!pin) return false;
  out.Tls.CertificateSha256 = *pin;
  out.Tls.Alpn = entry["alpn"].Texts();
  // QUIC needs an application protocol; h3 is what both protocols name when none is set.
  if (quic && out.Tls.Alpn.empty()) out.Tls.Alpn = {"h3"};
  // A QUIC handshake has no browser to look like.
  if (!quic) out.Tls.Fingerprint = word(entry["client-fingerprint"]);
  if (out.Tls.ServerName.empty() || isHost(out.Tls.ServerName)) return true;
  // Some pools write an advert where the name belongs; unchecked, the node works without it.
  out.Tls.ServerName.clear();
  return out.Tls.Insecure;
}

// Header values may be lists, of which the first is sent.
bool readHeaders(const YamlValue& headers, proxy::TransportOptions& out) {
  for (const auto& [name, value] : headers.Entries()) {
    const std::vector<std::string> texts = value->Texts();
    if (texts.empty()) continue;
    if (!isOneLine(name) || !isOneLine(texts.front())) return false;
    out.Headers.emplace(Lower(name) == "host" ? "Host" : name, texts.front());
  }
  return true;
}

bool readTransport(const YamlValue& entry, OutboundOptions& out) {
  const std::string network = word(entry["network"]);
  // Newer panels write "raw", and some "none", for the bare stream.
  if (isOneOf(network, {"", "tcp", "raw", "none"})) return true;
  if (network == "http") {
    if (!isOneOf(out.Type, {"vmess", "vless"})) return false;
    const YamlValue& options = entry["http-opts"];
    const std::vector<std::string> paths = options["path"].Texts();
    out.Transport.Type = "http";
    out.Transport.Method = Trim(options["method"].Text());
    out.Transport.Path = paths.empty() ? "/" : paths.front();
    if (!readHeaders(options["headers"], out.Transport)) return false;
  } else {
    const YamlValue& options = entry["ws-opts"];
    if (network != "ws" || options["v2ray-http-upgrade"].IsTrue()) return false;
    // Older panels write the two settings beside the others instead of under "ws-opts".
    const YamlValue& path = options["path"].IsNull() ? entry["ws-path"] : options["path"];
    const YamlValue& headers = options["headers"].IsNull() ? entry["ws-headers"] : options["headers"];
    out.Transport.Type = "ws";
    out.Transport.Path = Trim(path.Text());
    if (!readHeaders(headers, out.Transport)) return false;
  }
  if (!out.Transport.Path.starts_with('/')) out.Transport.Path.insert(0, 1, '/');
  // Behind a CDN the certificate is that of the Host header, not of the address dialled.
  const auto host = out.Transport.Headers.find("Host");
  if (out.Tls.Enabled && out.Tls.ServerName.empty() && host != out.Transport.Headers.end() &&
      isHost(host->second) && !host->second.contains(':')) {
    out.Tls.ServerName = host->second;
  }
  static const RE2 kMethod("[A-Za-z]{0,20}");
  return isOneLine(out.Transport.Path) && RE2::FullMatch(out.Transport.Method, kMethod);
}

std::optional<OutboundOptions> readOutbound(std::string_view type, const YamlValue& entry) {
  OutboundOptions out;
  const bool usable = readProtocol(type, entry, out) && readServer(entry, out) && readTls(entry, out) &&
                      readTransport(entry, out);
  return usable ? std::optional(std::move(out)) : std::nullopt;
}

// Hands out each tag once, and none that the core uses for its own outbounds.
class TagBook {
 public:
  std::string Claim(std::string_view name) {
    std::string base(name);
    const std::string lower = Lower(name);
    if (lower.starts_with("fenwa-") || lower == "block" || lower == "direct") base.insert(0, 1, '_');
    std::string tag = base;
    while (!uses_.emplace(tag, 1).second) tag = fmt::format("{} {}", base, ++uses_[base]);
    return tag;
  }

 private:
  std::unordered_map<std::string, int> uses_;
};

// The type is outside text on its way into the log.
std::string typeForWarning(const std::string& type) {
  static const RE2 kPlain("[a-z0-9-]{1,16}");
  return RE2::FullMatch(type, kPlain) ? type : "?";
}

// Why a node that could not be read was left out, in a few words for the provider: the features that the
// engine does not speak by name, and a malformed node as such.
std::string skipReason(const std::string& type, const YamlValue& entry) {
  if (!entry.IsMap()) return "格式有误";
  if (type.empty()) return "缺少字段";
  if (!isOneOf(type, {"ss", "trojan", "vmess", "vless", "socks5", "http", "hysteria2", "tuic", "anytls"}))
    return typeForWarning(type) + " 协议";
  if (entry["reality-opts"].IsMap()) return "REALITY";
  if (!word(entry["flow"]).empty()) return "VLESS 流控";
  if (type == "ss") {
    const std::string cipher = word(entry["cipher"]);
    if (!entry["plugin"].Text().empty()) return "插件";
    if (cipher.starts_with("2022-")) return "SS 2022";
    if (!isOneOf(cipher, {"aes-128-gcm", "aes-256-gcm", "chacha20-ietf-poly1305"}))
      return cipher.ends_with("gcm") || cipher.ends_with("poly1305") ? "加密方式" : "流加密";
  }
  if (type == "trojan" && entry["ss-opts"]["enabled"].IsTrue()) return "插件";
  if (type == "vmess" &&
      !isOneOf(word(entry["cipher"]), {"", "auto", "aes-128-gcm", "chacha20-poly1305", "none"}))
    return "加密方式";
  if (type == "vless" && !isOneOf(word(entry["encryption"]), {"", "none"})) return "加密方式";
  if (isOneOf(type, {"vmess", "vless"}) && !entry["uuid"].Text().empty() && !isUuid(userId(entry["uuid"])))
    return "UUID 无效";
  const std::string network = word(entry["network"]);
  if (network == "grpc") return "gRPC";
  if (network == "h2") return "HTTP/2";
  if (network == "httpupgrade" || entry["ws-opts"]["v2ray-http-upgrade"].IsTrue()) return "HTTPUpgrade";
  if (!isOneOf(network, {"", "tcp", "raw", "none", "http", "ws"})) return "传输方式";
  if (!certificatePin(entry["fingerprint"])) return "证书指纹无效";
  const auto missing = [&](std::string_view key) { return Trim(entry[key].Text()).empty(); };
  if (missing("name") || missing("server") || (missing("port") && missing("ports"))) return "缺少字段";
  if (isOneOf(type, {"vmess", "vless", "tuic"}) && missing("uuid")) return "缺少字段";
  if (!isOneOf(type, {"vmess", "vless", "socks5", "http"}) && missing("password") && missing("auth"))
    return "缺少字段";
  return "格式有误";
}

}  // namespace

void ReadNodes(const YamlValue& proxies, Parsed& parsed) {
  TagBook tags;
  for (const YamlValue* item : proxies.Items()) {
    const YamlValue& entry = *item;
    const std::string type = word(entry["type"]);
    const std::string_view name = Trim(entry["name"].Text());
    std::optional<OutboundOptions> outbound = readOutbound(type, entry);
    if (!outbound || name.empty() || !isOneLine(name)) {
      ++parsed.Skipped[skipReason(type, entry)];
      continue;
    }
    outbound->Tag = tags.Claim(name);
    NodeMeta meta{.Tag = outbound->Tag,
                  .Type = outbound->Type,
                  .Region = RegionOfNode(name),
                  .UDPOnly = ListensOnUdpOnly(outbound->Type)};
    parsed.Profile.Nodes.push_back({std::move(meta), *std::move(outbound)});
  }
}

}  // namespace fenwa::sub
