#pragma once

#include <cstddef>
#include <optional>

namespace fenwa::platform {

// A stream socket's send buffer: how large it is now, and how much of it holds bytes that the peer has yet
// to take, in the system's own measure, which counts what it adds to each packet too.
struct SendBuffer {
  size_t Size = 0;
  size_t Queued = 0;
};

// None where the system cannot tell.
std::optional<SendBuffer> SendBufferOf(int socket);

}  // namespace fenwa::platform
