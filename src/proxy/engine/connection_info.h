#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/time.h"
#include "proxy/metadata.h"

namespace fenwa::proxy {

// Payload bytes, without any protocol's overhead.
struct Traffic {
  int64_t Up = 0;
  int64_t Down = 0;
};

struct ConnectionInfo {
  std::string Id;  // A random UUID in its canonical form.
  Metadata Meta;
  std::string ProcessPath;  // Empty when the program behind the connection is not known.
  Time Start;
  Traffic Bytes;
  std::vector<std::string>
      Chain;             // The outbounds' tags in the order the traffic passes them, groups included.
  std::string Outbound;  // The last of them.
  // The client has finished sending and may be gone, while what the far end still sends drains towards it.
  bool ClientFinished = false;
};

// Each list has the oldest connection first.
struct ConnectionLists {
  std::vector<ConnectionInfo> Open;
  std::vector<ConnectionInfo> Closed;  // The most recently closed ones.
};

}  // namespace fenwa::proxy
