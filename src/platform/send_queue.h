#pragma once

#include <cstddef>
#include <optional>

namespace fenwa::platform {

// The bytes that a stream socket has taken to send and its peer has not yet acknowledged; none where the
// system cannot tell.
std::optional<size_t> SendQueue(int socket);

}  // namespace fenwa::platform
