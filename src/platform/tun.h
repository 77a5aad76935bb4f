#pragma once

#include <sys/types.h>

#include <array>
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

// What the system says of a packet besides its bytes. Linux hands over TCP segments of up to 64 KiB, as to a
// network card that splits them, and leaves their checksums to be finished; they go back whole, with the
// header that came with them, after an edit that keeps the lengths of their IP and TCP headers. The default
// header describes a packet that is complete. It is empty on macOS.
struct TunHeader {
  // The TCP or UDP checksum covers only the pseudo-header, not complemented; the rest is left to the system.
  bool PartialChecksum() const;

  std::array<uint8_t, 10> Bytes{};
};

// One IP packet each way, without the system's own header. Both answer like read(2) and write(2), not
// counting the header.
ssize_t ReadTun(int device, std::span<uint8_t> packet, TunHeader& header);
ssize_t WriteTun(int device, std::span<const uint8_t> packet, const TunHeader& header = {});

}  // namespace fenwa::platform
