#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string_view>

#include "proxy/async/event.h"
#include "proxy/async/task_group.h"
#include "proxy/engine/connection_info.h"
#include "proxy/engine/memory_release.h"

namespace fenwa::proxy {

class Outbound;
class ProcessFinder;
class Tracker;

// Counts one connection's bytes, and adds them to a total if there is one. The relay that counts may run on
// another thread than the one that reads the counts.
class Meter {
 public:
  explicit Meter(Traffic* total = nullptr) : total_(total) {}

  void Count(int64_t Traffic::* direction, size_t bytes) {
    add(own_.*direction, bytes);
    if (total_) add(total_->*direction, bytes);
  }
  Traffic Bytes() const { return Read(own_); }
  // Counts that meters add to.
  static Traffic Read(const Traffic& counts) { return {.Up = load(counts.Up), .Down = load(counts.Down)}; }

 private:
  static void add(int64_t& count, size_t bytes) {
    std::atomic_ref(count).fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed);
  }
  static int64_t load(const int64_t& count) {
    return std::atomic_ref(const_cast<int64_t&>(count)).load(std::memory_order_relaxed);
  }

  Traffic own_;
  Traffic* total_;
};

// One connection's entry in the tracker, open for as long as it lives. It is listed once it has a route.
class TrackedConnection {
 public:
  TrackedConnection(Tracker& tracker, Metadata metadata);
  TrackedConnection(const TrackedConnection&) = delete;
  TrackedConnection& operator=(const TrackedConnection&) = delete;
  ~TrackedConnection() { close(); }

  Metadata& Meta() { return info_.Meta; }
  const Metadata& Meta() const { return info_.Meta; }
  Meter& Counter() { return *meter_; }
  // For a relay that may outlive the entry.
  std::shared_ptr<Meter> SharedCounter() { return meter_; }

  // Records the way that a dial through `outbound` takes now.
  void SetRoute(Outbound& outbound);
  // Null until there is a route.
  const Outbound* Final() const { return final_; }

  // Returns when the tracker has been told to close the connection.
  Task<> Closed() { return closed_.Wait(); }
  void ClientFinished() { info_.ClientFinished = true; }

 private:
  friend class Tracker;

  ConnectionInfo snapshot() const;
  void close();

  Tracker& tracker_;
  uint64_t serial_;
  ConnectionInfo info_;
  std::shared_ptr<Meter> meter_;
  const Outbound* final_ = nullptr;
  Event closed_;
};

// The open and the recently closed connections of an instance. It must outlive its entries and their meters.
class Tracker {
 public:
  // With `findProcesses` another thread looks up the programs behind the connections, all those opened since
  // its last search in one, at a pace that leaves the processor to the traffic; a connection over within a
  // few tens of milliseconds may be gone before it is asked about.
  explicit Tracker(bool findProcesses);
  ~Tracker();

  Traffic Total() const { return Meter::Read(total_); }
  ConnectionLists List() const;
  void Close(std::string_view id);
  void CloseAll();

 private:
  friend class TrackedConnection;

  Task<> findProcesses();

  Traffic total_;
  uint64_t nextSerial_ = 0;
  std::map<uint64_t, TrackedConnection*> open_;
  std::deque<ConnectionInfo> closed_;
  Event opened_;
  std::unique_ptr<ProcessFinder> finder_;
  MemoryRelease memory_;
  TaskGroup tasks_;
};

}  // namespace fenwa::proxy
