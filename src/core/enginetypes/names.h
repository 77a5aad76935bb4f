#pragma once

// The types that the core adds to the engine, as an option document names them.
namespace fenwa::enginetypes {

inline constexpr char kDomainOutbound[] = "fenwa-domain";
inline constexpr char kMatchTransport[] = "fenwa-match";

}  // namespace fenwa::enginetypes
