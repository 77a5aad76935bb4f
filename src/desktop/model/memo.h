#pragma once

#include <any>
#include <optional>
#include <type_traits>

#include <QHash>
#include <QString>

#include "desktop/client/core_client.h"
#include "desktop/model/revision.h"
#include "desktop/model/scheduler.h"

namespace fenwa::desktop {

// The name of a memo entry and the type of its value.
template <class T>
struct MemoKey {
  QString name;
};

// An entry that holds a read of the panel: how it is fetched, and how long it stays fresh.
template <class T>
struct Listing : MemoKey<T> {
  Task<std::optional<T>> (CoreClient::*fetch)(Copy);
  Scheduler::Interval freshFor;
};

// Answers that pages show again when they are opened, until the user signs out. An answer that was asked for
// before the last change of its entry is not stored. A binding that reads an entry follows it.
class Memo {
 public:
  // A moment in the order of the memo's changes, taken before a request is sent.
  using Stamp = quint64;

  Memo(CoreClient& core, const Scheduler& scheduler) : core_(core), scheduler_(scheduler) {}

  // Whatever its age.
  template <class T>
  std::optional<T> get(const MemoKey<T>& key) const {
    const T* value = std::any_cast<T>(find(key.name));
    return value ? std::optional(*value) : std::nullopt;
  }

  template <class T>
  bool isFresh(const Listing<T>& listing) const {
    return get(listing) && age(listing.name) <= listing.freshFor;
  }

  Stamp stamp() { return ++lastStamp_; }

  // Stores the answer to a request stamped `sent`, unless the entry has changed since.
  template <class T>
  void remember(const MemoKey<T>& key, std::type_identity_t<T> value, Stamp sent) {
    storeFresh(key.name, std::move(value), sent);
  }

  template <class T>
  void remember(const MemoKey<T>& key, std::type_identity_t<T> value) {
    storeFresh(key.name, std::move(value), stamp());
  }

  // Keeps the values on show, but they are fetched again at the next load.
  template <class... T>
  void markStale(const MemoKey<T>&... keys) {
    (invalidate(keys.name, true), ...);
  }

  template <class... T>
  void forget(const MemoKey<T>&... keys) {
    (invalidate(keys.name, false), ...);
  }

  void clear();

  // Fills an absent entry from the copy that the core kept, which counts as stale. Never fails.
  template <class T>
  Task<> loadCached(Listing<T> listing) {
    if (get(listing)) co_return;
    auto copy = co_await attempt((core_.*listing.fetch)(Copy::cached));
    if (copy && *copy) storeStale(listing.name, std::move(**copy));
  }

  // Brings an entry up to date: the core's copy when there is nothing to show, then the panel's answer unless
  // the entry is fresh. Fails as that request does.
  template <class T>
  Task<> load(Listing<T> listing, bool force = false) {
    co_await loadCached(listing);
    if (!force && isFresh(listing)) co_return;
    const Stamp sent = stamp();
    auto answer = co_await (core_.*listing.fetch)(Copy::live);
    remember(listing, answer.value_or(T()), sent);
  }

 private:
  struct Entry {
    std::any value;
    std::optional<Scheduler::Time> storedAt;  // None for a stale value.
    Stamp changedAt = 0;
  };

  const std::any* find(const QString& name) const;
  Scheduler::Interval age(const QString& name) const;
  void storeFresh(const QString& name, std::any value, Stamp sent);
  void storeStale(const QString& name, std::any value);
  void invalidate(const QString& name, bool keepValue);

  CoreClient& core_;
  const Scheduler& scheduler_;
  QHash<QString, Entry> entries_;
  Stamp lastStamp_ = 0;
  Stamp clearedAt_ = 0;
  Revision revision_;
};

// The panel's reads that the memo holds.
namespace listing {

inline const Listing<QList<StorePlan>> kPlans{{"plans"}, &CoreClient::plans, std::chrono::minutes(5)};
inline const Listing<QList<Order>> kOrders{{"orders"}, &CoreClient::orders, std::chrono::minutes(5)};
inline const Listing<QList<PayMethod>> kPayMethods{
    {"paymethods"}, &CoreClient::payMethods, std::chrono::minutes(30)};
inline const Listing<InviteInfo> kInvite{{"invite"}, &CoreClient::invite, std::chrono::minutes(5)};
inline const Listing<QList<Notice>> kNotices{{"notices"}, &CoreClient::notices, std::chrono::minutes(5)};
inline const Listing<QList<Ticket>> kTickets{{"tickets"}, &CoreClient::tickets, std::chrono::minutes(1)};
// Even a stale copy counts as fresh: only the user asks for it again.
inline const Listing<QList<DayTraffic>> kTraffic{
    {"traffic"}, &CoreClient::trafficLog, Scheduler::Interval::max()};

}  // namespace listing

}  // namespace fenwa::desktop
