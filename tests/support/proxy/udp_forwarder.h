#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/tasks.h"
#include "base/time.h"
#include "base/unique_fd.h"
#include "support/proxy/sockets.h"

namespace fenwa::testing {

// Passes the datagrams of one client to a UDP server on loopback and back, and counts what goes each way.
// `tally`, when given, is asked of each of the client's datagrams how many of something it holds. The
// client's datagrams are held back for `delay`, as a long path's are, so that its round trips take that long.
class UdpForwarder {
 public:
  using Tally = std::function<int(std::string_view datagram)>;

  explicit UdpForwarder(uint16_t server, Tally tally = {}, Duration delay = {});

  uint16_t Port() const { return port_; }
  int FromClient() const { return fromClient_; }
  size_t BytesFromServer() const { return bytesFromServer_; }
  int Tallied() const { return tallied_; }

 private:
  uint16_t port_;
  UniqueFd client_;
  Socket server_;
  Tally tally_;
  std::mutex mutex_;
  sockaddr_storage from_{};
  socklen_t fromSize_ = 0;
  std::atomic<int> fromClient_ = 0;
  std::atomic<size_t> bytesFromServer_ = 0;
  std::atomic<int> tallied_ = 0;
  std::deque<std::pair<Instant, std::string>> delayed_;  // Under `mutex_`.
  Tasks tasks_;                                          // Last, so that it stops before what it uses.
};

}  // namespace fenwa::testing
