#pragma once

#include <optional>

// Proxied connections leave a part of the process's descriptors to the rest of it, so that however many of
// them clients open, the program can still answer its control socket, write its files and make its own
// requests through the instance. The kernel gives out the lowest free number, so a descriptor numbered beyond
// that part shows that the table has filled up to there.
//
// Within it, the connections of other computers, which come through a shared inbound, and those of this
// computer's other users each have a share of their own, counted by what their connections hold, so that
// neither can crowd out the connections of the user whom the instance serves, however they open and close
// theirs. The counts are the process's, since its instances share one table.
//
// The bytes that each group's connections hold in buffers are bounded in the same way, so that neither can
// make the process take more memory than that, however its connections stall.
namespace fenwa::proxy {

class BufferShare;

// Whether a proxied connection may keep a descriptor of that number.
bool InShare(int descriptor);
// The lowest descriptor number beyond the proxied connections' part, where the process's own belong.
int FirstOwnDescriptor();
// Whether the next descriptor that the process opens would be in the proxied connections' part.
bool ShareHasRoom();

enum class Clients { Neighbours, OtherUsers };

// What the clients' connections hold in buffers, in the whole process; its bound is the last instance's
// `Timeouts::SharedBuffers`.
BufferShare& BuffersOf(Clients clients);

// Descriptors counted against the share of some clients for as long as it lives. A connection claims what it
// may come to hold before it holds it: its client's descriptor and its way out.
class DescriptorClaim {
 public:
  static constexpr int kConnection = 2;
  static constexpr int kFlow = 1;  // A datagram flow's way out; its client shares a socket with others.

  // None when the share has no room for that many more.
  static std::optional<DescriptorClaim> Take(Clients clients, int descriptors);
  // What the share's connections hold now.
  static int Held(Clients clients);

  DescriptorClaim(DescriptorClaim&& other) noexcept;
  DescriptorClaim& operator=(DescriptorClaim&& other) noexcept;
  ~DescriptorClaim();

 private:
  DescriptorClaim(Clients clients, int descriptors) : clients_(clients), descriptors_(descriptors) {}
  void release();

  Clients clients_;
  int descriptors_;
};

}  // namespace fenwa::proxy
