/*
 * Writes and reads QUIC's variable-length integers, where the top two bits of the first byte tell
 * the length: 1, 2, 4 or 8 bytes.
 */
#include "proxy/transport/quic/quic.h"

namespace fenwa::proxy {

bool AppendVarint(std::string& wire, uint64_t value) {
  // Only 62 bits are left beside the length; `wire` stays unchanged on failure.
  if (value >= (uint64_t{1} << 62)) return false;
  if (value < (1u << 6)) {
    wire += static_cast<char>(value);
  } else if (value < (1u << 14)) {
    // 300 is 0x012c and becomes 0x41 0x2c.
    wire += static_cast<char>(0x40 | (value >> 8));
    wire += static_cast<char>(value);
  } else if (value < (1u << 30)) {
    for (int shift = 24; shift >= 0; shift -= 8)
      wire += static_cast<char>((shift == 24 ? 0x80 : 0) | (value >> shift));
  } else {
    for (int shift = 56; shift >= 0; shift -= 8)
      wire += static_cast<char>((shift == 56 ? 0xc0 : 0) | (value >> shift));
  }
  return true;
}

std::optional<std::pair<uint64_t, size_t>> ReadVarint(std::string_view wire) {
  if (wire.empty()) return std::nullopt;
  // A first byte of 0x41 gives 1 << 1, so two bytes.
  const size_t size = size_t{1} << (static_cast<uint8_t>(wire[0]) >> 6);
  if (wire.size() < size) return std::nullopt;
  uint64_t value = static_cast<uint8_t>(wire[0]) & 0x3f;
  for (size_t i = 1; i < size; ++i) value = value << 8 | static_cast<uint8_t>(wire[i]);
  return std::pair(value, size);
}

}  // namespace fenwa::proxy
