#include "core/sub/parse.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/encoding.h"
#include "base/text.h"
#include "core/sub/read_nodes.h"
#include "core/sub/read_rules.h"
#include "core/sub/yaml_tree.h"

namespace fenwa::sub {
namespace {

constexpr std::string_view kUnreadable = "订阅内容无法识别";

std::string_view withoutBom(std::string_view text) { return TrimPrefix(text, "\xEF\xBB\xBF"); }

std::vector<std::string> readServers(const YamlValue& list) {
  std::vector<std::string> servers;
  for (std::string& server : list.Texts()) {
    server = server.substr(0, server.find('#'));  // what follows names a group or an interface
    const size_t mark = server.find("://");
    const std::string scheme = mark == server.npos ? "udp" : server.substr(0, mark);
    if (server.empty() || server == "system") continue;
    if (scheme == "udp" || scheme == "tcp" || scheme == "tls" || scheme == "https") {
      servers.push_back(std::move(server));
    }
  }
  return servers;
}

std::optional<DNS> readDNS(const YamlValue& block) {
  if (!block.IsMap() || (!block["enable"].IsNull() && !block["enable"].IsTrue())) return {};
  DNS dns;
  dns.Nameserver = readServers(block["nameserver"]);
  dns.Direct = readServers(block["direct-nameserver"]);
  dns.Bootstrap = readServers(block["default-nameserver"]);
  dns.ProxyServer = readServers(block["proxy-server-nameserver"]);
  dns.Fallback = readServers(block["fallback"]);
  dns.FakeIPFilter = block["fake-ip-filter"].Texts();

  // Each pattern of a key copies its servers, which the YAML budget does not see.
  constexpr size_t kMaxPolicies = 1000;
  constexpr size_t kMaxPolicyBytes = 4096;
  for (const auto& [patterns, list] : block["nameserver-policy"].Entries()) {
    const std::vector<std::string> servers = readServers(*list);
    const bool namesASet = patterns.contains(':');  // "geosite:cn", "rule-set:…"
    if (namesASet || servers.empty() || Join(servers, "").size() > kMaxPolicyBytes) continue;
    for (const auto pattern : Split(patterns, ",")) {
      if (dns.Policy.size() < kMaxPolicies) dns.Policy.push_back({Lower(Trim(pattern)), servers});
    }
  }
  return dns;
}

Result<Parsed> parseYaml(std::string_view text) {
  if (Trim(text).empty()) return Refuse("订阅内容为空");
  if (Trim(text).starts_with('<')) return Refuse("订阅地址返回的是网页，不是订阅内容");
  const Result<YamlTree> tree = YamlTree::Load(text);
  if (!tree) return Refuse(fmt::format("{}（{}）", kUnreadable, tree.error().Message));
  const YamlValue& root = tree->Root();
  if (!root.IsMap()) return Refuse(std::string(kUnreadable));

  Parsed parsed;
  ReadNodes(root["proxies"], parsed);
  if (parsed.Profile.Nodes.empty()) {
    const std::string warning = parsed.Warning();
    return Refuse(warning.empty() ? "订阅里没有可用的节点" : "订阅里没有可用的节点，" + warning);
  }
  parsed.Profile.Rules = ReadRules(root["rules"], root["proxy-groups"]);
  parsed.Profile.DNS = readDNS(root["dns"]);
  parsed.Profile.IPv6 = root["ipv6"].IsTrue();
  return parsed;
}

}  // namespace

std::string Parsed::Warning() const {
  if (Skipped.empty()) return {};
  constexpr size_t kMaxReasons = 3;
  std::vector<std::pair<std::string, int>> reasons(Skipped.begin(), Skipped.end());
  std::ranges::stable_sort(reasons, std::greater(), &std::pair<std::string, int>::second);
  int total = 0;
  int others = 0;
  std::vector<std::string> counts;
  for (const auto& [reason, count] : reasons) {
    total += count;
    if (counts.size() < kMaxReasons) {
      counts.push_back(fmt::format("{}×{}", reason, count));
    } else {
      others += count;
    }
  }
  if (others > 0) counts.push_back(fmt::format("其他×{}", others));
  return fmt::format("已跳过 {} 个无法使用的节点（{}）", total, Join(counts, "，"));
}

Result<Parsed> Parse(std::string_view body) {
  if (body.size() > kMaxSubscriptionBytes) return Refuse("订阅内容过大");
  body = withoutBom(body);
  // A YAML mapping cannot do without a colon, and base64 has none.
  const auto decoded = body.contains(':') ? std::nullopt : Base64Decode(body);
  return parseYaml(decoded ? withoutBom(*decoded) : body);
}

}  // namespace fenwa::sub
