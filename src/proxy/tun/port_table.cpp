#include "proxy/tun/port_table.h"

namespace fenwa::proxy {
namespace {

constexpr uint16_t kPorts = 0xffff;
constexpr Duration kLinger = 150s;  // Longer than the pauses between the probes of a closed window.
constexpr Duration kSweepEvery = 30s;

}  // namespace

std::optional<uint16_t> PortTable::Open(const Flow& flow, Instant now) {
  if (now >= nextSweep_) sweep(now);
  // Until it has been accepted, the same request is a retransmission; afterwards it is a new connection.
  if (const auto port = PortOf(flow, now); port && entries_.at(*port).state == State::Opening) return port;

  for (int tried = 0; tried < kPorts; ++tried) {
    last_ = last_ % kPorts + 1;
    if (const auto taken = entries_.find(last_); taken != entries_.end()) {
      if (taken->second.state == State::Held) continue;
      erase(taken);
    }
    entries_[last_] = {flow, now};
    return ports_[flow] = last_;
  }
  return {};
}

std::optional<uint16_t> PortTable::PortOf(const Flow& flow, Instant now) {
  const auto known = ports_.find(flow);
  if (known == ports_.end()) return {};
  entries_.at(known->second).lastSeen = now;
  return known->second;
}

std::optional<PortTable::Flow> PortTable::FlowOf(uint16_t port) const {
  const auto entry = entries_.find(port);
  if (entry == entries_.end()) return {};
  return entry->second.flow;
}

std::optional<PortTable::Flow> PortTable::Hold(uint16_t port) {
  const auto entry = entries_.find(port);
  if (entry == entries_.end() || entry->second.state != State::Opening) return {};
  entry->second.state = State::Held;
  return entry->second.flow;
}

void PortTable::Release(uint16_t port, Instant now) {
  Entry& entry = entries_.at(port);
  entry.state = State::Released;
  entry.lastSeen = now;
}

PortTable::Entries::iterator PortTable::erase(Entries::iterator entry) {
  // A newer connection between the same ends may have taken the flow over.
  const auto known = ports_.find(entry->second.flow);
  if (known != ports_.end() && known->second == entry->first) ports_.erase(known);
  return entries_.erase(entry);
}

void PortTable::sweep(Instant now) {
  nextSweep_ = now + kSweepEvery;
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    const bool over = entry->second.state != State::Held && now - entry->second.lastSeen > kLinger;
    entry = over ? erase(entry) : std::next(entry);
  }
}

}  // namespace fenwa::proxy
