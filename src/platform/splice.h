#pragma once

#include <sys/types.h>

#include <cstddef>

#include "base/result.h"
#include "base/unique_fd.h"

// Moving a stream's bytes from one socket to another through a pipe, inside the system, so that they are
// never copied into the process and out again. Where the system cannot, opening the pipe fails.
namespace fenwa::platform {

struct SplicePipe {
  UniqueFd ReadEnd;
  UniqueFd WriteEnd;
};

// Whether the system can splice at all.
bool CanSplice();

// Both ends non-blocking and not inherited by child processes. The pipe holds `capacity` bytes where the
// system allows that much, and its default otherwise.
Result<SplicePipe> OpenSplicePipe(size_t capacity);

// Moves up to `count` bytes from `from` to `to`, one of which is a pipe's end, without waiting. Answers as
// `read` does: the count, 0 at the end of input, or -1 with `errno` set.
ssize_t Splice(int from, int to, size_t count);

}  // namespace fenwa::platform
