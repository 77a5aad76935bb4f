#include "core/sub/read_nodes.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>
#include <re2/re2.h>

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

bool readServer(const YamlValue& entry, OutboundOptions& out) {
  std::string_view server = Trim(entry["server"].Text());
  if (server.starts_with('[') && server.ends_with(']')) server = server.substr(1, server.size() - 2);
  const int64_t port = ParseInt(Trim(entry["port"].Text())).value_or(0);
  if (!isHost(server) || port < 1 || port > 65535) return false;
  out.Server = server;
  out.ServerPort = static_cast<int>(port);
  return true;
}

bool readProtocol(std::string_view type, const YamlValue& entry, OutboundOptions& out) {
  out.Type = type == "ss" ? "shadowsocks" : type == "socks5" ? "socks" : type;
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
    out.Uuid = word(entry["uuid"]);
    out.Method = word(entry["cipher"]);
    return isUuid(out.Uuid) && isOneOf(out.Method, {"", "auto", "aes-128-gcm", "chacha20-poly1305", "none"});
  }
  if (type == "vless") {
    out.Uuid = word(entry["uuid"]);
    return isUuid(out.Uuid) && isOneOf(word(entry["encryption"]), {"", "none"});
  }
  out.Username = entry["username"].Text();
  out.Password = entry["password"].Text();
  return type == "http" || (type == "socks5" && std::max(out.Username.size(), out.Password.size()) <= 255);
}

bool readTls(const YamlValue& entry, OutboundOptions& out) {
  if (entry["reality-opts"].IsMap() || !word(entry["flow"]).empty()) return false;
  if (out.Type == "shadowsocks" || (out.Type != "trojan" && !entry["tls"].IsTrue())) return true;
  out.Tls.Enabled = true;
  out.Tls.ServerName = word(entry["servername"]);
  if (out.Tls.ServerName.empty()) out.Tls.ServerName = word(entry["sni"]);
  out.Tls.Insecure = entry["skip-cert-verify"].IsTrue();
  out.Tls.Alpn = entry["alpn"].Texts();
  out.Tls.Fingerprint = word(entry["client-fingerprint"]);
  return out.Tls.ServerName.empty() || isHost(out.Tls.ServerName);
}

bool readTransport(const YamlValue& entry, OutboundOptions& out) {
  const std::string network = word(entry["network"]);
  if (network.empty() || network == "tcp") return true;
  const YamlValue& options = entry["ws-opts"];
  if (network != "ws" || options["v2ray-http-upgrade"].IsTrue()) return false;

  // Older panels write the two settings beside the others instead of under "ws-opts".
  const YamlValue& path = options["path"].IsNull() ? entry["ws-path"] : options["path"];
  const YamlValue& headers = options["headers"].IsNull() ? entry["ws-headers"] : options["headers"];
  out.Transport.Type = "ws";
  out.Transport.Path = Trim(path.Text());
  if (!out.Transport.Path.starts_with('/')) out.Transport.Path.insert(0, 1, '/');
  for (const auto& [name, value] : headers.Entries()) {
    const std::vector<std::string> texts = value->Texts();
    if (texts.empty()) continue;
    if (!isOneLine(name) || !isOneLine(texts.front())) return false;
    out.Transport.Headers.emplace(Lower(name) == "host" ? "Host" : name, texts.front());
  }
  // Behind a CDN the certificate is that of the Host header, not of the address dialled.
  const auto host = out.Transport.Headers.find("Host");
  if (out.Tls.Enabled && out.Tls.ServerName.empty() && host != out.Transport.Headers.end() &&
      isHost(host->second) && !host->second.contains(':')) {
    out.Tls.ServerName = host->second;
  }
  return isOneLine(out.Transport.Path);
}

std::optional<OutboundOptions> readOutbound(std::string_view type, const YamlValue& entry) {
  OutboundOptions out;
  const bool usable = readServer(entry, out) && readProtocol(type, entry, out) && readTls(entry, out) &&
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

}  // namespace

void ReadNodes(const YamlValue& proxies, Parsed& parsed) {
  TagBook tags;
  for (const YamlValue* item : proxies.Items()) {
    const YamlValue& entry = *item;
    const std::string type = word(entry["type"]);
    const std::string_view name = Trim(entry["name"].Text());
    std::optional<OutboundOptions> outbound = readOutbound(type, entry);
    if (!outbound || name.empty() || !isOneLine(name)) {
      ++parsed.Skipped[typeForWarning(type)];
      continue;
    }
    outbound->Tag = tags.Claim(name);
    NodeMeta meta{.Tag = outbound->Tag, .Type = outbound->Type, .Region = RegionOfNode(name)};
    parsed.Profile.Nodes.push_back({std::move(meta), *std::move(outbound)});
  }
}

}  // namespace fenwa::sub
