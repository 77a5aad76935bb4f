#include "core/netx/skew.h"

#include <curl/curl.h>

#include "base/text.h"

namespace fenwa::netx {
namespace {

constexpr Duration kLeast = 2min;
constexpr Duration kFreshFor = 6h;
// Anything beyond is a broken header, and would not fit a Duration.
constexpr std::chrono::seconds kMost = std::chrono::years(100);

}  // namespace

Duration Skew::Current() const {
  const std::lock_guard lock(mutex_);
  return clock_.Steady() - measured_ < kFreshFor ? skew_ : Duration{};
}

bool Skew::Measure(const Response& response) {
  const time_t date = curl_getdate(response.Header("date").c_str(), nullptr);
  // An answer from a cache may carry the date at which it was first made.
  if (date < 0 || ParseInt(response.Header("age")).value_or(0) > 0) return false;
  // Against the real clock, which is the one that certificates are checked by.
  const std::chrono::seconds difference(date - UnixSeconds(std::chrono::system_clock::now()));
  if (abs(difference) > kMost) return false;

  const Duration skew = abs(difference) < kLeast ? Duration{} : difference;
  std::unique_lock lock(mutex_);
  measured_ = clock_.Steady();
  const Duration before = std::exchange(skew_, skew);
  lock.unlock();
  if (before == Duration{} && skew != Duration{}) Noticed.CallAll(skew);
  return true;
}

}  // namespace fenwa::netx
