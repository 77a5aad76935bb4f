#pragma once

#include <string_view>

#include "base/ip.h"
#include "proxy/address.h"

namespace fenwa::proxy {

// Whether the address leads back to this computer: loopback, 0.0.0.0/8, ::, or an address of one of its
// interfaces, from the moment it is added; an IPv4 one also in its mapped (::ffff:a.b.c.d), IPv4-compatible
// (::a.b.c.d) and NAT64 (64:ff9b::a.b.c.d, and any form of RFC 6052 under 64:ff9b::/32, the skipped bits and
// the suffix ignored as translators do) forms. When the interfaces cannot be read, every address counts.
bool IsThisComputer(const IP& address);

// The same for a destination. A name counts when it lies under "localhost", or when it is an address in any
// form that a resolver or another proxy might read as one: in brackets, with a final dot, or written as
// "127.1", "2130706433" or "0x7f.1".
bool IsThisComputer(const Address& destination);

}  // namespace fenwa::proxy
