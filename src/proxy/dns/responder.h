#pragma once

#include <optional>
#include <string>
#include <unordered_set>

#include "dnsmsg/message.h"
#include "proxy/address.h"
#include "proxy/dns/fake_pool.h"
#include "proxy/resolver.h"
#include "proxy/route/domain_index.h"

namespace fenwa::proxy {

// Answers the DNS queries that a tunnel captures: with a fake address where one will do, and otherwise from
// the server that suits the name's route.
class DnsResponder {
 public:
  explicit DnsResponder(Runtime& runtime);

  // Nothing when `query` is no DNS query.
  Task<std::optional<std::string>> Answer(std::string_view query);

  // The destination with the name that its fake address stands for. Nothing for a fake address that has been
  // forgotten. The address stays in it either way.
  std::optional<Address> Restore(const Endpoint& destination) const;

 private:
  bool fakes(const std::string& name) const;
  Task<Result<std::string>> answer(const dnsmsg::Question& question);

  Runtime& runtime_;
  std::optional<FakePool> pool_;
  DomainIndex excluded_;
  std::unordered_set<std::string> nodeHosts_;
};

}  // namespace fenwa::proxy
