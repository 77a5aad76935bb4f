#pragma once

#include <map>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "proxy/async/event.h"
#include "proxy/dns/transport.h"

namespace fenwa::proxy {

// Remembers a bounded number of replies for as long as they say, and lets those who ask the same question
// at the same time share one exchange. Failures are not remembered.
class CachedTransport final : public DnsTransport {
 public:
  CachedTransport(DnsTransport& source, const Clock& clock) : source_(source), clock_(clock) {}

  Task<Result<DnsReply>> Exchange(std::string name, uint16_t type) override;

 private:
  using Key = std::pair<uint16_t, std::string>;
  struct Entry {
    DnsReply reply;
    Instant expires;
  };
  struct Flight {
    Event ended;
    std::optional<Result<DnsReply>> outcome;  // None when the asker was cancelled.
  };

  Task<Result<DnsReply>> fetch(const Key& key);
  void remember(const Key& key, const DnsReply& reply);

  DnsTransport& source_;
  const Clock& clock_;
  std::map<Key, Entry> entries_;
  std::map<Key, std::shared_ptr<Flight>> flights_;
};

}  // namespace fenwa::proxy
