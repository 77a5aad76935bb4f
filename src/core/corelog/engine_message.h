#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fenwa::corelog {

// The engine's report "[packet ]connection to HOST:PORT through TYPE[TAG]: CAUSE", taken apart.
struct ConnectionFailure {
  std::string Host;
  std::string Type;
  std::string Tag;
  std::string Cause;

  // None for any other message.
  static std::optional<ConnectionFailure> Parse(std::string_view message);

  // The outbound is neither a direct one nor the blocking one.
  bool ThroughProxy() const { return !Tag.starts_with("fenwa-direct") && Tag != "block"; }
};

}  // namespace fenwa::corelog
