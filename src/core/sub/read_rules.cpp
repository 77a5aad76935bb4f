#include "core/sub/read_rules.h"

#include <optional>
#include <unordered_map>

#include "base/ip.h"
#include "base/text.h"

namespace fenwa::sub {
namespace {

// Follows group names to what they finally stand for.
class Targets {
 public:
  explicit Targets(const YamlValue& groups) {
    for (const YamlValue* group : groups.Items()) {
      const auto& members = (*group)["proxies"].Items();
      if (members.empty()) continue;
      firstMembers_.emplace(Trim((*group)["name"].Text()), Trim(members.front()->Text()));
    }
  }

  // Nothing for "PASS", which hands the connection on to the next rule.
  std::optional<std::string_view> Meaning(std::string_view name) const {
    constexpr int kMaxHops = 16;  // groups may name each other in a circle
    for (int hop = 0; hop < kMaxHops; ++hop) {
      const auto member = firstMembers_.find(name);
      if (member == firstMembers_.end()) break;
      name = member->second;
    }
    if (name == "PASS") return std::nullopt;
    if (name == "DIRECT") return "direct";
    return name == "REJECT" || name.starts_with("REJECT-") ? "block" : "proxy";
  }

 private:
  std::unordered_map<std::string_view, std::string_view> firstMembers_;
};

bool isPortRange(std::string_view text) {
  const size_t dash = text.find('-');
  const int64_t first = ParseInt(text.substr(0, dash)).value_or(0);
  const int64_t last = dash == text.npos ? first : ParseInt(text.substr(dash + 1)).value_or(0);
  return first >= 1 && first <= last && last <= 65535;
}

// The value in the form that RuleLine promises; nothing when the core cannot apply it.
std::optional<std::string> checkedValue(std::string_view type, std::string_view written) {
  std::string value = Lower(written);
  if (type == "MATCH") return "";
  if (type == "DOMAIN" || type == "DOMAIN-SUFFIX" || type == "DOMAIN-KEYWORD") {
    if (type == "DOMAIN-SUFFIX" && value.starts_with('.')) value.erase(0, 1);
    if (!value.empty() && value.find_first_of(" \t\r\n") == value.npos) return value;
  }
  if ((type == "IP-CIDR" || type == "IP-CIDR6") && IPPrefix::Parse(value)) return value;
  if (type == "GEOIP" && value == "cn") return "CN";
  if (type == "GEOIP" && (value == "private" || value == "lan")) return "private";
  if (type == "GEOSITE" && value == "cn") return value;
  if (type == "DST-PORT" && isPortRange(value)) return value;
  return std::nullopt;
}

// Cuts the last comma-separated field off `text`.
std::string_view takeLast(std::string_view& text) {
  const size_t comma = text.rfind(',');
  const std::string_view field = comma == text.npos ? text : text.substr(comma + 1);
  text = text.substr(0, comma == text.npos ? 0 : comma);
  return Trim(field);
}

// "TYPE,value,target,options", read from both ends because a logical rule's value holds commas.
Rule readRule(std::string_view line, const Targets& targets) {
  const size_t comma = line.find(',');
  std::string_view rest = comma == line.npos ? "" : line.substr(comma + 1);
  Rule rule;
  rule.Type = Upper(Trim(line.substr(0, comma)));
  if (rule.Type == "FINAL") rule.Type = "MATCH";

  bool bySource = false;
  std::string_view target = takeLast(rest);
  for (; target == "no-resolve" || target == "src"; target = takeLast(rest)) {
    (target == "src" ? bySource : rule.NoResolve) = true;
  }
  const auto meaning = targets.Meaning(target);
  const auto value = checkedValue(rule.Type, Trim(rest));
  rule.Value = value.value_or(std::string(Trim(rest)));
  rule.Target = meaning.value_or("proxy");
  rule.Supported = value && meaning && !target.empty() && !bySource;
  return rule;
}

}  // namespace

Rules ReadRules(const YamlValue& lines, const YamlValue& groups) {
  const Targets targets(groups);
  Rules rules;
  rules.List.reserve(lines.Items().size());
  for (const YamlValue* line : lines.Items()) {
    if (const std::string_view text = Trim(line->Text()); !text.empty()) {
      rules.List.push_back(readRule(text, targets));
    }
  }
  return rules;
}

}  // namespace fenwa::sub
