#pragma once

// The names that the core gives to its own parts of the engine. All begin with kOwnPrefix, except kBlock.
namespace fenwa::config {

inline constexpr char kOwnPrefix[] = "fenwa-";
inline constexpr char kProxy[] = "fenwa-proxy";  // The user's selector.
inline constexpr char kAuto[] = "fenwa-auto";
inline constexpr char kDirect[] = "fenwa-direct";
inline constexpr char kProxyDomain[] = "fenwa-proxy-domain";  // Carries the core's own requests.
inline constexpr char kBlock[] = "block";
inline constexpr char kMixedInbound[] = "mixed-in";
inline constexpr char kLanInbound[] = "lan-in";

}  // namespace fenwa::config
