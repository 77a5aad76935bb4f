#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// QUIC's variable-length integers, which the protocols on top of it use too.
namespace fenwa::proxy {

// False, with nothing written, for 2^62 and above, which the eight bytes of the longest form cannot hold.
[[nodiscard]] bool AppendVarint(std::string& wire, uint64_t value);
// The integer at the front of `wire` and its size; none while `wire` is too short.
std::optional<std::pair<uint64_t, size_t>> ReadVarint(std::string_view wire);

}  // namespace fenwa::proxy
