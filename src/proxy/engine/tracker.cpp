#include "proxy/engine/tracker.h"

#include <algorithm>

#include "base/crypto.h"
#include "base/encoding.h"
#include "proxy/engine/process_finder.h"
#include "proxy/outbound.h"

namespace fenwa::proxy {
namespace {

constexpr size_t kClosedKept = 500;
// After a search the finder rests nine times the processor's time that it took, so that it takes a tenth of a
// processor at most however many connections come, and at least 20 ms. It rests no longer than 50 ms, so that
// every connection that lives for that and two searches is named: only a search that reads every process
// takes longer than a few milliseconds.
constexpr int kLookupRest = 9;
constexpr Duration kLeastLookupRest = 20ms;
constexpr Duration kMostLookupRest = 50ms;

std::string newUuid() {
  std::string bytes = crypto::RandomBytes(16);
  bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
  std::string text = HexEncode(bytes);
  for (const size_t place : {8, 13, 18, 23}) text.insert(place, 1, '-');
  return text;
}

// Answers the final outbound.
Outbound* appendChain(Outbound& outbound, std::vector<std::string>& chain) {
  if (Outbound* detour = outbound.Detour()) appendChain(*detour, chain);
  chain.push_back(outbound.Tag());
  Outbound* member = outbound.Current();
  return member ? appendChain(*member, chain) : &outbound;
}

}  // namespace

TrackedConnection::TrackedConnection(Tracker& tracker, Metadata metadata)
    : tracker_(tracker),
      serial_(tracker.nextSerial_++),
      info_{.Id = newUuid(), .Meta = std::move(metadata), .Start = std::chrono::system_clock::now()},
      meter_(std::make_shared<Meter>(&tracker.total_)) {
  tracker_.open_.emplace(serial_, this);
  tracker_.opened_.Set();
}

void TrackedConnection::SetRoute(Outbound& outbound) {
  final_ = appendChain(outbound, info_.Chain);
  info_.Outbound = final_->Tag();
}

ConnectionInfo TrackedConnection::snapshot() const {
  ConnectionInfo info = info_;
  info.Bytes = meter_->Bytes();
  return info;
}

void TrackedConnection::close() {
  closed_.Set();
  if (tracker_.open_.erase(serial_) == 0) return;
  tracker_.memory_.Ended();
  if (!final_) return;
  if (tracker_.closed_.size() == kClosedKept) tracker_.closed_.pop_front();
  tracker_.closed_.push_back(snapshot());
}

Tracker::Tracker(bool findProcesses) {
  if (!findProcesses) return;
  finder_ = std::make_unique<ProcessFinder>();
  tasks_.Spawn(this->findProcesses());
}

Tracker::~Tracker() = default;

ConnectionLists Tracker::List() const {
  ConnectionLists lists{.Closed = {closed_.begin(), closed_.end()}};
  std::ranges::stable_sort(lists.Closed, {}, &ConnectionInfo::Start);
  for (const auto& [serial, connection] : open_) {
    if (connection->final_) lists.Open.push_back(connection->snapshot());
  }
  return lists;
}

void Tracker::Close(std::string_view id) {
  const auto found =
      std::ranges::find_if(open_, [&](const auto& entry) { return entry.second->info_.Id == id; });
  if (found != open_.end()) found->second->close();
}

void Tracker::CloseAll() {
  while (!open_.empty()) open_.begin()->second->close();
}

// Each search answers every connection that has opened since the last, while it is open: a program is
// found only while it holds its socket.
Task<> Tracker::findProcesses() {
  for (uint64_t next = 0;;) {
    std::vector<uint64_t> serials;
    std::vector<std::string> ids;
    std::vector<ProcessFinder::Socket> sockets;
    for (auto entry = open_.lower_bound(next); entry != open_.end(); ++entry) {
      const Metadata& metadata = entry->second->Meta();
      serials.push_back(entry->first);
      ids.push_back(entry->second->info_.Id);
      sockets.push_back({metadata.Transport, metadata.Source, metadata.Entry});
    }
    if (serials.empty()) {
      opened_.Reset();
      co_await opened_.Wait();
      continue;
    }
    next = serials.back() + 1;

    ProcessFinder::Answer found = co_await finder_->Find(std::move(sockets));
    for (size_t i = 0; i < serials.size(); ++i) {
      if (const auto still = open_.find(serials[i]); still != open_.end()) {
        still->second->info_.ProcessPath = std::move(found.Paths[i]);
      } else if (const auto over = std::ranges::find(closed_, ids[i], &ConnectionInfo::Id);
                 over != closed_.end()) {
        over->ProcessPath = std::move(found.Paths[i]);
      }
    }
    co_await Sleep(std::clamp<Duration>(found.Spent * kLookupRest, kLeastLookupRest, kMostLookupRest));
  }
}

}  // namespace fenwa::proxy
