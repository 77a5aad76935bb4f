#pragma once

#include <string>
#include <string_view>

#include "base/time.h"
#include "core/app/system/name_lookups.h"

// Tests of "server:port" texts as the system's proxy settings hold them, and of this computer's ports.
namespace fenwa::app {

// With square brackets around an IPv6 address.
std::string JoinAddress(std::string_view server, std::string_view port);
std::string LoopbackAddress(int port);

// Whether the address, with or without a port, names this computer.
bool IsLoopback(std::string_view address);
// Whether something accepts a TCP connection there in time, the lookup of its name included. An IP address or
// "localhost" needs no lookup; any other name is asked of `names`, and without them nothing listens there.
bool Listening(std::string_view address, Duration limit = 500ms, NameLookups* names = nullptr);
// A proxy program that ended without cleaning up leaves such an address behind.
inline bool IsDeadLocal(std::string_view address) { return IsLoopback(address) && !Listening(address); }
inline bool IsLiveLocal(std::string_view address) { return IsLoopback(address) && Listening(address); }

// The first free one of the core's usual ports, else one that the system chooses. It is not reserved.
int FreeLocalPort();
// Whether a listener for the local network could have this port to itself.
bool LanPortFree(int port);

}  // namespace fenwa::app
