#include "core/enginetypes/name_pattern.h"
#include "core/enginetypes/types.h"
#include "proxy/async/event.h"
#include "proxy/async/race.h"
#include "proxy/async/task_group.h"
#include "proxy/dns/transport.h"

namespace fenwa::enginetypes {
namespace {

using proxy::DnsReply;
using proxy::DnsTransport;
using proxy::Task;
using Hosts = std::map<std::string, DnsTransport*>;

constexpr Duration kHeadStart = 1500ms;

class MatchTransport final : public DnsTransport {
 public:
  MatchTransport(Hosts hosts, std::vector<DnsTransport*> servers)
      : hosts_(std::move(hosts)), servers_(std::move(servers)) {}

  Task<Result<DnsReply>> Exchange(std::string name, uint16_t type) override {
    Round round;
    proxy::TaskGroup asking;
    for (DnsTransport* server : serversFor(name)) {
      ++round.open;
      round.changed.Reset();
      asking.Spawn(ask(*server, name, type, round));
      co_await proxy::Race(round.changed.Wait(), proxy::Sleep(kHeadStart));
      if (round.outcome) break;
    }
    while (!round.outcome && round.open > 0) {
      round.changed.Reset();
      co_await round.changed.Wait();
    }
    co_return std::move(round.outcome);
  }

 private:
  struct Round {
    Result<DnsReply> outcome = Fail("no DNS server");
    int open = 0;
    proxy::Event changed;
  };

  static Task<> ask(DnsTransport& server, std::string name, uint16_t type, Round& round) {
    Result<DnsReply> reply = co_await server.Exchange(name, type);
    if (!round.outcome) round.outcome = std::move(reply);
    --round.open;
    round.changed.Set();
  }

  std::vector<DnsTransport*> serversFor(const std::string& name) const {
    std::vector<DnsTransport*> servers = servers_;
    if (DnsTransport* const* assigned = FindByPattern(hosts_, name)) {
      std::erase(servers, *assigned);
      servers.insert(servers.begin(), *assigned);
    }
    return servers;
  }

  const Hosts hosts_;
  const std::vector<DnsTransport*> servers_;
};

}  // namespace

Result<std::unique_ptr<DnsTransport>> NewMatchTransport(const proxy::DnsServerOptions& options,
                                                        const proxy::DnsFinder& find) {
  Hosts hosts;
  for (const auto& [pattern, tag] : options.Hosts) {
    hosts[pattern] = find(tag);
    if (!hosts[pattern]) return Fail("unknown DNS server " + tag);
  }
  std::vector<DnsTransport*> servers;
  for (const std::string& tag : options.Servers) {
    if (!servers.emplace_back(find(tag))) return Fail("unknown DNS server " + tag);
  }
  return std::make_unique<MatchTransport>(hosts, std::move(servers));
}

}  // namespace fenwa::enginetypes
