#pragma once

#include "base/ip.h"

namespace fenwa::netx {

// Whether an address lies in one of the pools from which tunnels hand out fake addresses.
inline bool IsFakeIP(const IP& address) {
  const IP plain = address.Unmap();
  const auto bytes = plain.Bytes();
  return plain.Is4() && (bytes[0] == 28 || (bytes[0] == 198 && (bytes[1] == 18 || bytes[1] == 19)));
}

}  // namespace fenwa::netx
