#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/sub/profile.h"

namespace fenwa::sub {

inline constexpr size_t kMaxSubscriptionBytes = 16 << 20;

struct Parsed {
  sub::Profile Profile;
  // The nodes that were malformed or that the engine cannot speak, counted by the reason.
  std::map<std::string, int> Skipped;

  // One line for the log about the skipped nodes, the most frequent reasons first; empty when there are none.
  std::string Warning() const;
};

// Reads a subscription in Clash-style YAML, plain or base64. Only nodes, rules, the DNS servers and
// the IPv6 flag have any effect. Any text is safe to pass; without a usable node it fails with a
// message for the user.
Result<Parsed> Parse(std::string_view body);

}  // namespace fenwa::sub
