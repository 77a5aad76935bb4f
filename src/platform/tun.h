#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <vector>

#include "base/ip.h"
#include "base/result.h"
#include "base/unique_fd.h"

namespace fenwa::platform {

// Makes the first free "utunN", with addresses that can be bound at once, sends `routes` into it, and answers
// its non-blocking descriptor. The system removes the device, its addresses and its routes when that closes,
// also when the process is killed.
Result<UniqueFd> OpenTun(int mtu, const std::vector<IPPrefix>& addresses,
                         const std::vector<IPPrefix>& routes);

// One IP packet each way, without the system's own header. Both answer like read(2) and write(2).
ssize_t ReadTun(int device, std::span<uint8_t> packet);
ssize_t WriteTun(int device, std::span<const uint8_t> packet);

}  // namespace fenwa::platform
