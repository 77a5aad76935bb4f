#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace fenwa::corelog {

// Just enough of an address to tell it from others: "*.*.3.4", "*:beef", or "ex***" for a name.
std::string Suffix(std::string_view address);

// Hides what a log shared with support must not give away. A node's host becomes "***", any other IP address
// or domain name its Suffix, and a web address loses its credentials, path and query, where tokens travel.
// Masking a masked text changes nothing.
class Masker {
 public:
  Masker() = default;
  explicit Masker(std::span<const std::string> nodeHosts);

  std::string Mask(std::string_view text) const;

 private:
  std::string maskRun(std::string_view run) const;
  std::string maskWord(std::string_view word) const;

  std::unordered_set<std::string> hosts_;  // lower case
  std::vector<std::string> oddHosts_;      // those with characters that a name does not usually have
};

}  // namespace fenwa::corelog
