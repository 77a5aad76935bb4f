#include "core/corelog/hints.h"

#include <algorithm>
#include <map>
#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/text.h"
#include "core/corelog/masker.h"

namespace fenwa::corelog {
namespace {

using Counts = std::map<std::string_view, int>;

std::string_view stageOf(std::string_view nodeType, std::string_view error) {
  static const RE2 kLookup(R"((?i)\blookup \S+: |no such host)");
  static const RE2 kDial(R"((?i)\bdial (tcp|udp)[46]? )");
  static const RE2 kRefused(R"((?i)socks5 reply code [3-6]\b|HTTP status 50[2-4]\b)");
  static const RE2 kHandshake(R"((?i)\btls\b|handshake|certificate)");
  static const RE2 kTimeout(R"((?i)timeout|timed out|deadline exceeded)");
  static const RE2 kClosed(R"((?i)\breset\b|\bclosed\b|\bEOF\b|broken pipe)");
  static const RE2 kOverUdp("hysteria2?|tuic|wireguard");

  if (RE2::PartialMatch(error, kLookup)) return "L1";
  if (RE2::PartialMatch(error, kDial)) return "L2";
  if (RE2::PartialMatch(error, kRefused)) return "L5";
  if (RE2::PartialMatch(error, kHandshake)) return "L3";
  if (RE2::PartialMatch(error, kTimeout)) return RE2::FullMatch(nodeType, kOverUdp) ? "L2?" : "L3?";
  if (RE2::PartialMatch(error, kClosed)) return "L4?";
  return {};
}

std::string addressIn(std::string_view error, std::string_view server) {
  static const RE2 kDialled(R"(\bdial (?:tcp|udp)[46]? (\S+):\d+)");
  static const RE2 kAfterArrow(R"(->(\S+):\d+)");
  std::string address;
  if (RE2::PartialMatch(error, kDialled, &address) || RE2::PartialMatch(error, kAfterArrow, &address))
    return address;
  return std::string(server);
}

std::string mostFrequent(const Counts& counts, size_t limit) {
  std::vector<std::pair<std::string_view, int>> ranked(counts.begin(), counts.end());
  std::ranges::stable_sort(ranked, std::greater(), [](const auto& entry) { return entry.second; });
  ranked.resize(std::min(limit, ranked.size()));
  std::vector<std::string> entries;
  for (const auto& [name, count] : ranked) entries.push_back(fmt::format("{}×{}", name, count));
  return Join(entries, "，");
}

}  // namespace

std::string NodeHint(std::string_view nodeType, std::string_view error, std::string_view server) {
  std::string stage(stageOf(nodeType, error));
  if (stage.empty() || stage == "L1") return stage;
  const std::string suffix = Suffix(addressIn(error, server));
  return suffix.empty() ? stage : stage + " " + suffix;
}

std::string LatencySummary(int tested, std::span<const std::string> hints) {
  Counts stages;
  Counts addresses;
  int failed = 0;
  for (const auto& entry : hints) {
    const auto hint = Trim(entry);
    if (hint.empty()) continue;
    const auto [stage, address] = Cut(hint, " ").value_or(std::pair(hint, std::string_view()));
    ++failed;
    ++stages[stage];
    if (!address.empty()) ++addresses[address];
  }
  if (failed == 0 || tested <= 0) return {};
  return fmt::format("延迟测试：{} 个节点，{} 个超时（{}{}{}）", tested, failed,
                     mostFrequent(stages, stages.size()), addresses.empty() ? "" : "；",
                     mostFrequent(addresses, 3));
}

}  // namespace fenwa::corelog
