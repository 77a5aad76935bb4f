#include "core/corelog/masker.h"

#include <algorithm>

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/ip.h"
#include "base/text.h"

namespace fenwa::corelog {
namespace {

constexpr std::string_view kHidden = "***";

bool isAddressCharacter(unsigned char c) {
  return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':';
}

bool isDomainName(std::string_view word) {
  static const RE2 kDomain(R"((?i)(?:[a-z0-9_-]+\.)+(?:[a-z]{2,}|xn--[a-z0-9-]+))");
  static const RE2 kOwnFile(R"(.*\.(?:bin|db|json|log|part|pkg|plist|rules|sock|tmp|txt))");
  return RE2::FullMatch(word, kDomain) && !RE2::FullMatch(word, kOwnFile);
}

std::string withoutUrlSecrets(std::string_view text) {
  static const RE2 kCredentials(R"(://[^\s/]*@)");
  static const RE2 kPathAndQuery(R"((://[[:alnum:]._:*\[\]-]+)[/?#][!#-~]+)");
  std::string result = ValidUtf8(text);
  RE2::GlobalReplace(&result, kCredentials, "://");
  RE2::GlobalReplace(&result, kPathAndQuery, R"(\1/***)");
  return result;
}

}  // namespace

std::string Suffix(std::string_view address) {
  address = Trim(address, "[]");
  if (address.empty()) return {};
  const auto parsed = IP::Parse(address);
  if (!parsed) return std::string(FirstRunes(address, 2)).append(kHidden);
  const IP ip = parsed->Unmap();
  if (ip.Is4()) return fmt::format("*.*.{}.{}", ip.Bytes()[2], ip.Bytes()[3]);
  return fmt::format("*:{:x}", ip.Bytes()[14] << 8 | ip.Bytes()[15]);
}

Masker::Masker(std::span<const std::string> nodeHosts) {
  for (const auto& server : nodeHosts) {
    const auto host = Trim(Trim(server), "[].");
    if (std::ranges::all_of(host, isAddressCharacter)) {
      hosts_.insert(Lower(host));
    } else {
      oddHosts_.emplace_back(host);
    }
  }
}

std::string Masker::Mask(std::string_view text) const {
  std::string source = withoutUrlSecrets(text);
  for (const auto& host : oddHosts_) source = ReplaceAll(source, host, kHidden);

  std::string masked;
  for (auto at = source.begin(); at != source.end();) {
    const auto run = std::find_if(at, source.end(), isAddressCharacter);
    const auto end = std::find_if_not(run, source.end(), isAddressCharacter);
    masked.append(at, run).append(maskRun({run, end}));
    at = end;
  }
  return masked;
}

// A run is an IPv6 address, perhaps after a label and before punctuation, or else words between colons.
std::string Masker::maskRun(std::string_view run) const {
  if (!run.contains(':')) return maskWord(run);
  for (const size_t start : {size_t{0}, run.find(':') + 1}) {
    const auto rest = run.substr(start);
    for (const auto address :
         {rest, rest.substr(0, rest.find_last_not_of(":.") + 1), rest.substr(0, rest.rfind(':'))}) {
      if (!address.contains(':') || !IP::Parse(address)) continue;
      return maskRun(run.substr(0, start)) + maskWord(address) + std::string(rest.substr(address.size()));
    }
  }
  std::vector<std::string> words;
  for (const auto word : Split(run, ":")) words.push_back(maskWord(word));
  return Join(words, ":");
}

std::string Masker::maskWord(std::string_view word) const {
  const auto name = Trim(word, ".-");
  if (name.empty()) return std::string(word);
  if (hosts_.contains(Lower(name))) return ReplaceAll(word, name, kHidden);
  if (IP::Parse(name) || isDomainName(name)) return ReplaceAll(word, name, Suffix(name));
  return std::string(word);
}

}  // namespace fenwa::corelog
