#pragma once

#include <functional>
#include <string_view>

#include "base/result.h"
#include "base/time.h"
#include "proxy/engine/environment.h"
#include "proxy/engine/tracker.h"
#include "proxy/stream.h"

// Each fails only when the remote side gave up without a byte of answer, which is how a node that rejects the
// password or cannot be understood shows itself.
namespace fenwa::proxy {

// Copies both ways, one buffer at a time, or splices between two plain sockets (`proxy/splice.h`), until both
// sides have finished sending, one of them fails, or all is silent for `limits.HalfClosed` after one has
// finished or for `limits.Idle` before. A side's end of sending is passed on as such, and its failure, like
// the end of an idle connection, as a reset. `onFirstBytes`, if given, sees what the client sends first, and
// `onClientFinished` learns when the client has finished sending.
Task<Result<>> Relay(Stream& client, Stream& remote, Meter& meter, const Timeouts& limits,
                     std::function<void(std::string_view)> onFirstBytes = {},
                     std::function<void()> onClientFinished = {});

// Copies datagrams both ways, starting with `first`, until a side fails or all is silent for `idleLimit`.
Task<Result<>> RelayPackets(PacketConn& client, Buffer first, PacketConn& remote, Meter& meter,
                            Duration idleLimit);

}  // namespace fenwa::proxy
