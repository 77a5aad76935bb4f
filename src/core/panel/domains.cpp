#include "core/panel/domains.h"

#include <algorithm>

#include "base/text.h"

namespace fenwa::panel {
namespace {

constexpr std::string_view kCacheFile = "api_domain.txt";
constexpr size_t kMaxCandidates = 3;
constexpr Duration kBadFor = 5min;

}  // namespace

Domains::Domains(const tenant::Config& tenant, store::Store& store, Clock& clock)
    : store_(store), clock_(clock), good_(Trim(store.Read(kCacheFile).value_or(""))) {
  for (const std::string& domain : tenant.APIDomains) {
    if (std::ranges::count(domains_, domain) == 0) domains_.push_back(domain);
  }
}

Result<std::string> Domains::Current() const {
  const std::vector<std::string> candidates = Candidates();
  if (candidates.empty()) return Fail("no panel domain");
  return candidates.front();
}

// The cached domain only orders the tenant's own list, so a changed file cannot send the password elsewhere.
std::vector<std::string> Domains::Candidates() const {
  const std::lock_guard lock(mutex_);
  const Instant now = clock_.Steady();
  std::vector<std::string> order = domains_;
  // Among bad ones the oldest failure goes first, so that every domain gets its turn.
  std::ranges::stable_sort(order, {}, [&](const std::string& domain) {
    const auto bad = badUntil_.find(domain);
    return std::pair(bad == badUntil_.end() ? now : std::max(now, bad->second), domain != good_);
  });
  order.resize(std::min(order.size(), kMaxCandidates));
  return order;
}

void Domains::MarkGood(const std::string& domain) {
  std::unique_lock lock(mutex_);
  badUntil_.erase(domain);
  if (std::exchange(good_, domain) == domain) return;
  lock.unlock();
  std::ignore = store_.Write(kCacheFile, domain);  // without it the next start merely tries the list in order
}

void Domains::MarkBad(const std::string& domain) {
  const std::lock_guard lock(mutex_);
  badUntil_[domain] = clock_.Steady() + kBadFor;
}

}  // namespace fenwa::panel
