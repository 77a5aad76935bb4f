/*
 * Keeps the entries and orders their changes by stamps from one counter, not by the clock. The
 * clock serves only to tell an entry's age.
 */
#include "desktop/model/memo.h"

#include <algorithm>

namespace fenwa::desktop {

void Memo::clear() {
  entries_.clear();
  // The entries' own stamps are gone after a clear, so this one turns away answers to requests
  // sent before it.
  clearedAt_ = stamp();
  revision_.advance();
}

const std::any* Memo::find(const QString& name) const {
  revision_.read();
  const auto entry = entries_.constFind(name);
  return entry == entries_.cend() ? nullptr : &entry->value;
}

Scheduler::Interval Memo::age(const QString& name) const {
  const auto storedAt = entries_.value(name).storedAt;
  return storedAt ? scheduler_.now() - *storedAt : Scheduler::Interval::max();
}

void Memo::storeFresh(const QString& name, std::any value, Stamp sent) {
  Entry& entry = entries_[name];
  // If a request has stamp 5 and the entry is invalidated at 6, the answer is dropped; one sent at
  // 7 is stored.
  if (sent < std::max(entry.changedAt, clearedAt_)) return;
  entry = {std::move(value), scheduler_.now(), sent};
  revision_.advance();
}

void Memo::storeStale(const QString& name, std::any value) {
  Entry& entry = entries_[name];
  if (entry.value.has_value()) return;  // A live answer overtook the core's copy.
  entry.value = std::move(value);
  revision_.advance();
}

void Memo::invalidate(const QString& name, bool keepValue) {
  Entry& entry = entries_[name];
  if (!keepValue) entry.value.reset();
  entry.storedAt.reset();
  entry.changedAt = stamp();
  revision_.advance();
}

}  // namespace fenwa::desktop
