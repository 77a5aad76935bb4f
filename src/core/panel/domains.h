#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "core/store/store.h"
#include "core/tenant/config.h"

namespace fenwa::panel {

// Chooses among the tenant's panel domains: the one that last worked, which outlives a restart, then the
// others in the tenant's order, with those that failed lately at the end. A domain is a base address without
// a final "/".
class Domains {
 public:
  Domains(const tenant::Config& tenant, store::Store& store, Clock& clock);

  Result<std::string> Current() const;
  // The domains that one request may try, best first: at most three.
  std::vector<std::string> Candidates() const;

  void MarkGood(const std::string& domain);
  void MarkBad(const std::string& domain);

 private:
  store::Store& store_;
  Clock& clock_;
  std::vector<std::string> domains_;

  mutable std::mutex mutex_;
  std::string good_;
  std::map<std::string, Instant> badUntil_;
};

}  // namespace fenwa::panel
