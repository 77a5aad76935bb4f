#pragma once

// Proxied connections leave a part of the process's descriptors to the rest of it, so that however many of
// them clients open, the program can still answer its control socket, write its files and make its own
// requests through the instance. Those of other computers, which come through a shared inbound, stop at half
// the limit, so that they cannot crowd out this computer's own programs either. The kernel gives out the
// lowest free number, so a descriptor numbered beyond a share shows that the table has filled up to there.
namespace fenwa::proxy {

enum class Clients { Local, Neighbours };

// Whether a connection of these clients may keep a descriptor of that number.
bool InShare(int descriptor, Clients clients);
// Whether the next descriptor that the process opens would be in their share.
bool ShareHasRoom(Clients clients);

}  // namespace fenwa::proxy
