#include "proxy/dns/cached_transport.h"

#include <algorithm>

#include "base/defer.h"

namespace fenwa::proxy {
namespace {

constexpr size_t kMaxEntries = 2048;
constexpr Duration kShortestLife = 5s;  // Also that of an answer without records.
constexpr Duration kLongestLife = 1h;

}  // namespace

Task<Result<DnsReply>> CachedTransport::Exchange(std::string name, uint16_t type) {
  const Key key(type, std::move(name));
  for (;;) {
    const auto entry = entries_.find(key);
    if (entry != entries_.end() && clock_.Steady() < entry->second.expires) co_return entry->second.reply;

    const auto running = flights_.find(key);
    if (running == flights_.end()) co_return co_await fetch(key);
    const std::shared_ptr<Flight> flight = running->second;
    co_await flight->ended.Wait();
    if (flight->outcome) co_return *flight->outcome;
  }
}

Task<Result<DnsReply>> CachedTransport::fetch(const Key& key) {
  const auto flight = std::make_shared<Flight>();
  flights_[key] = flight;
  const Defer land([&] {
    flights_.erase(key);
    flight->ended.Set();
  });
  Result<DnsReply> reply = co_await source_.Exchange(key.second, key.first);
  if (reply) remember(key, *reply);
  flight->outcome = reply;
  co_return reply;
}

void CachedTransport::remember(const Key& key, const DnsReply& reply) {
  const Instant now = clock_.Steady();
  if (entries_.size() >= kMaxEntries) {
    // Half goes at once, those that expire first, so that a full cache is not searched for every answer.
    std::vector<Instant> times;
    for (const auto& [known, entry] : entries_) times.push_back(entry.expires);
    const auto middle = times.begin() + std::ssize(times) / 2;
    std::nth_element(times.begin(), middle, times.end());
    std::erase_if(entries_, [&](const auto& known) { return known.second.expires <= *middle; });
  }
  const Duration life =
      std::clamp<Duration>(std::chrono::seconds(reply.Answer.TTL), kShortestLife, kLongestLife);
  entries_[key] = {reply, now + life};
}

}  // namespace fenwa::proxy
