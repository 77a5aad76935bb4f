/*
 * Brings custom rules into their stored form, whether they come from the settings or from pasted
 * text. ParseRules splits the text into lines, and parseLine translates the type and target words
 * of other rule lists into the application's own. Each line then passes through CheckRule, the
 * same check that a saved rule gets, so both sources obey the same rules.
 */
#include "core/app/settings/custom_rule.h"

#include <fmt/format.h>

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/ip.h"
#include "base/text.h"
#include "core/config/templates.h"
#include "core/sub/region.h"

namespace fenwa::app {
namespace {

// Expects an upper-case type and a trimmed value. Domains are returned in lower case, other values
// unchanged.
Result<std::string> checkValue(const std::string& type, const std::string& value) {
  const bool domain = type == "DOMAIN" || type == "DOMAIN-SUFFIX" || type == "DOMAIN-KEYWORD";
  const bool address = type == "IP-CIDR" || type == "SRC-IP";
  if (!domain && !address && type != "TEMPLATE") return Refuse("不支持的规则类型：" + type);
  if (value.empty()) return Refuse("规则内容不能为空");

  if (domain) {
    if (value.find_first_of(" /\\,") != std::string::npos) return Refuse("域名不对：" + Lower(value));
    return Lower(value);
  }
  // Only TEMPLATE gets here, and its value must name a known template. Both address types take a
  // range or a single address.
  if (!address) {
    if (!config::FindTemplate(value)) return Refuse("没有这个模板：" + value);
  } else if (value.contains('/')) {
    if (!IPPrefix::Parse(value)) return Refuse("不是 IP 地址段：" + value);
  } else if (!IP::Parse(value)) {
    return Refuse("不是 IP 地址：" + value);
  }
  return value;
}

// Besides the three fixed words, a target is a kind and a name joined by a colon, so "node:"
// without a name is refused. A region is rewritten to its code, so its spellings end up as one
// target.
Result<std::string> checkTarget(const std::string& target) {
  if (target == "direct" || target == "proxy" || target == "block") return target;
  if (const auto named = Cut(target, ":"); named && !named->second.empty()) {
    const auto& [kind, name] = *named;
    if (kind == "node" || kind == "exit") return target;
    if (const std::string code = sub::RegionCode(name); kind == "region" && !code.empty())
      return "region:" + code;
  }
  return Refuse("规则去向不对：" + target);
}

// An unknown type is passed on in upper case, and checkValue refuses it with a message that names
// it.
std::string ownType(std::string_view written) {
  std::string type = Upper(Trim(written));
  if (type == "IP-CIDR6") return "IP-CIDR";
  if (type == "SRC-IP-CIDR" || type == "SOURCE-IP") return "SRC-IP";
  if (type == "DOMAIN-KEYWORDS") return "DOMAIN-KEYWORD";
  return type;
}

// Empty when the text names nothing.
std::string ownTarget(std::string_view written, const RuleTargets& targets) {
  // Only the fixed words ignore case; node and exit names must match exactly. The words are tried
  // first, so a node called "Proxy" cannot be named here. Nodes go before exits, and exits before
  // regions.
  const std::string word = Upper(written);
  if (word == "DIRECT" || word == "直连") return "direct";
  if (word == "PROXY" || word == "代理") return "proxy";
  if (word == "BLOCK" || word == "REJECT" || word == "拦截") return "block";
  if (targets.Nodes.contains(written)) return fmt::format("node:{}", written);
  if (const auto exit = targets.Exits.find(written); exit != targets.Exits.end())
    return "exit:" + exit->second;
  const std::string code = sub::RegionCode(written);
  return code.empty() ? code : "region:" + code;
}

// Only the first two commas separate, so a node's name may contain commas itself.
// "DOMAIN,a.b,Proxy,no-resolve" gives the type DOMAIN, the value "a.b" and, once the suffix is
// cut, the target "proxy".
Result<config::CustomRule> parseLine(std::string_view line, int number, const RuleTargets& targets) {
  const auto type = Cut(line, ",");
  const auto value = type ? Cut(type->second, ",") : std::nullopt;
  if (!value) return Refuse(fmt::format("第 {} 行格式不对（要写 类型,内容,去向）", number));

  const std::string_view written = TrimSuffix(TrimSuffix(Trim(value->second), ",no-resolve"), ",NO-RESOLVE");
  const std::string target = ownTarget(written, targets);
  if (target.empty()) {
    return Refuse(fmt::format(
        "第 {} 行：不认识的去向「{}」（直连 / 代理 / 拦截 / 节点名称 / 地区 / 出口名称）", number, written));
  }
  // Given without an id, so CheckRule makes one.
  auto rule = CheckRule({.Type = ownType(type->first), .Value = std::string(value->first), .Target = target});
  if (!rule) return Refuse(fmt::format("第 {} 行：{}", number, rule.error().Message));
  return rule;
}

}  // namespace

size_t RuleBytes(const config::CustomRule& rule) {
  return rule.ID.size() + rule.Type.size() + rule.Value.size() + rule.Target.size();
}

Result<config::CustomRule> CheckRule(const config::CustomRule& rule) {
  // Measured before trimming and before an id is made, so surrounding spaces count towards the
  // limit.
  if (const size_t bytes = RuleBytes(rule); bytes > kMaxRuleBytes)
    return Refuse(fmt::format("一条规则最长 {} 字节，这条有 {} 字节", kMaxRuleBytes, bytes));
  const std::string type = Upper(Trim(rule.Type));
  const auto value = checkValue(type, std::string(Trim(rule.Value)));
  if (!value) return Fail(value.error());
  const auto target = checkTarget(std::string(Trim(rule.Target)));
  if (!target) return Fail(target.error());
  // An existing id is kept, so a rule stays the same one across saves. A new id is 12 hexadecimal
  // digits from 6 random bytes.
  return config::CustomRule{rule.ID.empty() ? HexEncode(crypto::RandomBytes(6)) : rule.ID, type, *value,
                            *target};
}

ParsedRules ParseRules(std::string_view text, const RuleTargets& targets) {
  ParsedRules parsed;
  int number = 0;
  for (std::string_view line : Split(text, "\n")) {
    // Blank and comment lines count too, so the number in a message matches the pasted text.
    ++number;
    // Allows for list items such as "- DOMAIN,a.b,DIRECT"; the outer trim removes the space after
    // the dash.
    line = Trim(TrimPrefix(Trim(line), "-"));
    if (line.empty() || line.starts_with('#')) continue;
    if (auto rule = parseLine(line, number, targets)) {
      parsed.Rules.push_back(std::move(*rule));
    } else {
      // A refused line does not stop the others from being read.
      parsed.Problems.push_back(std::move(rule.error().Message));
    }
  }
  return parsed;
}

}  // namespace fenwa::app
