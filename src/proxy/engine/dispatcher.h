#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "proxy/async/task.h"
#include "proxy/async/task_group.h"
#include "proxy/engine/owner_check.h"
#include "proxy/metadata.h"
#include "proxy/stream.h"

namespace fenwa::proxy {

class Outbound;
class TrackedConnection;
struct Runtime;

// What an inbound's protocol tells the client about its request. Constant texts; an empty one is not sent.
struct Replies {
  std::string_view Accepted;
  std::string_view Blocked;
  std::string_view Failed;
};

// Carries what the inbounds accept: reads the domain from the first bytes when only an address is known,
// routes, dials, tracks, relays, and logs a failure. Inbounds fill in the metadata up to `Destination`. When
// the document names a user, another user's connections only go out directly, and one from this computer
// whose socket has gone before its owner was found is not carried at all.
//
// The clients of a shared inbound reach neither this computer, whatever name or address they give for it and
// whichever name a direct dial looks up, nor beyond their share of the descriptors; nor do other users'
// connections go beyond theirs.
class Dispatcher {
 public:
  explicit Dispatcher(Runtime& runtime);
  ~Dispatcher();

  // Whose a connection that an inbound has accepted is, asked at once, so that the answer is there or nearly
  // by the time its request has been read. One from this computer, from any of its addresses and through
  // any inbound, shared ones included, counts against the other users' share of descriptors until it is
  // known to be the user's.
  Placement Place(const Metadata& metadata);

  // Each returns when the connection has ended. A client's connection that has been placed is not asked
  // about again.
  Task<> Serve(StreamPtr client, Metadata metadata, Replies replies = {}, const Placement* placed = nullptr);
  // The client must have a first datagram ready. Ends when the flow fails or has been idle for too long.
  Task<> ServePackets(PacketConn& client, Metadata metadata);

  // Relays between two open streams, untracked, until they or the dispatcher end.
  void Bridge(StreamPtr client, StreamPtr remote);

 private:
  Result<> admit(const Metadata& metadata) const;
  Task<> carry(StreamPtr& client, TrackedConnection& connection, Replies replies);
  Task<> carryElsewhere(StreamPtr client, StreamPtr remote, TrackedConnection& connection);
  // The stream to the destination once the client has been told it is accepted; none when the connection was
  // refused or the client has gone.
  Task<StreamPtr> reach(Stream& client, TrackedConnection& connection, Replies replies);
  Task<> refuse(Stream& client, const TrackedConnection& connection, const Error& error,
                Replies replies) const;
  Task<> carryPackets(PacketConn& client, TrackedConnection& connection);
  template <class T>
  Task<Result<T>> open(TrackedConnection& connection, Task<Result<T>> (Outbound::*dial)(Address));
  void report(const TrackedConnection& connection, const Error& error) const;
  Task<> carryOthers(Stream& client, Address destination, Replies replies, bool counted);
  Task<> carryOthersPackets(PacketConn& client, Address destination);

  Runtime& runtime_;
  std::unique_ptr<OwnerCheck> owners_;
  std::set<std::string, std::less<>> shared_;  // The tags of the shared inbounds.
  TaskGroup bridges_;
};

}  // namespace fenwa::proxy
