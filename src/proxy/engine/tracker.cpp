#include "proxy/engine/tracker.h"

#include <algorithm>

#include "base/crypto.h"
#include "base/encoding.h"
#include "proxy/engine/process_finder.h"
#include "proxy/outbound.h"

namespace fenwa::proxy {
namespace {

constexpr size_t kClosedKept = 500;
// After a lookup the finder rests this many times as long as it took.
constexpr int kLookupRest = 9;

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

Task<> Tracker::findProcesses() {
  for (uint64_t next = 0;;) {
    const auto entry = open_.lower_bound(next);
    if (entry == open_.end()) {
      opened_.Reset();
      co_await opened_.Wait();
      continue;
    }
    const uint64_t serial = entry->first;
    const std::string id = entry->second->info_.Id;
    const Metadata& metadata = entry->second->Meta();
    next = serial + 1;

    const Instant start = std::chrono::steady_clock::now();
    std::string path = co_await finder_->Find(metadata.Transport, metadata.Source, metadata.Entry);
    if (const auto still = open_.find(serial); still != open_.end()) {
      still->second->info_.ProcessPath = std::move(path);
    } else if (const auto over = std::ranges::find(closed_, id, &ConnectionInfo::Id); over != closed_.end()) {
      over->ProcessPath = std::move(path);
    }
    co_await Sleep((std::chrono::steady_clock::now() - start) * kLookupRest);
  }
}

}  // namespace fenwa::proxy
