#pragma once

#include <cstdint>

#include "proxy/async/task.h"
#include "proxy/engine/tracker.h"
#include "proxy/stream.h"

// Between two plain sockets a relay moves the bytes through a pipe inside the system, so that they are never
// copied into the process and out again. A pipe is lent from a few that each loop keeps only while bytes are
// in it, and when none is to be had the bytes are copied, a buffer at a time, as between any other streams.
namespace fenwa::proxy {

// How one direction ended: neither when the sender finished sending. Small, since it stays in the frames of
// every relay that could splice.
struct SplicedEnd {
  int ReadFailure = 0;  // The system's error number.
  bool WriteFailed = false;
};

// Whether the bytes from `from` can go to `to` so: both are plain sockets, and the system can splice.
bool CanSplice(Stream& from, Stream& to);

// Moves what `from` sends on to `to` until it finishes or either side fails, and counts each byte in
// `direction` as it leaves `from`. The bytes that `from` has already received, which `Peek` shows, are the
// caller's to pass on first.
Task<SplicedEnd> SpliceRest(Stream& from, Stream& to, Meter& meter, int64_t Traffic::* direction);

// The bytes that the process's relays have moved without copying: which way they went is not otherwise to be
// seen from outside.
int64_t SplicedBytes();

}  // namespace fenwa::proxy
