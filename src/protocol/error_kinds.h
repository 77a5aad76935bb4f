#pragma once

#include <string_view>

// The "kind" of an error answer: the failures to which the desktop application does more than show a message.
namespace fenwa::protocol {

inline constexpr std::string_view kKindAuth = "auth";            // The sign-in is no longer valid.
inline constexpr std::string_view kKindAccount = "account";      // The subscription cannot be used.
inline constexpr std::string_view kKindBusy = "busy";            // Another user of the computer is connected.
inline constexpr std::string_view kKindElevation = "elevation";  // TUN needs administrator rights.
// Never on the wire: the desktop application's own kind for a core that it cannot reach.
inline constexpr std::string_view kKindUnreachable = "unreachable";

}  // namespace fenwa::protocol
