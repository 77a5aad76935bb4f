#include "proxy/resolver.h"

#include "base/text.h"
#include "proxy/async/race.h"
#include "proxy/async/task_group.h"
#include "proxy/dns/cached_transport.h"
#include "proxy/dns/local_names.h"
#include "proxy/engine/runtime.h"

namespace fenwa::proxy {
namespace {

using Addresses = Result<std::vector<IP>>;

// How long IPv4 addresses wait for the IPv6 ones.
constexpr Duration kIpv6Grace = 100ms;

class RoleResolver final : public Resolver {
 public:
  explicit RoleResolver(const DnsOptions& options)
      : ipv6_(options.Ipv6), fakeRange_(IPPrefix::Parse(options.FakeRange)) {}

  Result<> AddServer(const DnsServerOptions& options, Runtime& runtime) {
    auto transport = options.Type.empty() ? newServer(options, runtime) : newRegistered(options, runtime);
    if (!transport) return Fail(transport.error());
    if (!servers_.emplace(options.Tag, std::move(*transport)).second) return Fail("duplicate tag");
    return {};
  }

  Result<> AssignRoles(const DnsOptions& options) {
    const std::pair<std::optional<CachedTransport>*, std::string> roles[] = {{&direct_, options.Direct},
                                                                             {&remote_, options.Remote},
                                                                             {&nodes_, options.Nodes},
                                                                             {&local_, options.Local}};
    for (const auto& [role, tag] : roles) {
      DnsTransport* server = find(tag);
      if (!server && !tag.empty()) return Fail("unknown DNS server " + tag);
      if (server) role->emplace(*server, Clock::System());
    }
    return {};
  }

  Task<Addresses> Lookup(std::string name, Purpose purpose) override {
    name = Lower(TrimSuffix(name, "."));
    if (IsWithin(name, "localhost")) co_return std::vector<IP>(1, *IP::Parse("127.0.0.1"));
    if (ipv6_) co_return co_await lookupBoth(name, purpose);

    Addresses found = co_await lookupFamily(name, dnsmsg::kTypeA, purpose);
    // A node may have nothing but an IPv6 address, whatever the subscription allows of destinations.
    if (found && found->empty() && purpose == Purpose::Node) {
      found = co_await lookupFamily(name, dnsmsg::kTypeAAAA, purpose);
    }
    co_return atLeastOne(std::move(found));
  }

  Task<Result<DnsReply>> Query(std::string name, uint16_t type, Purpose purpose) override {
    auto& role = purpose == Purpose::Remote    ? remote_
                 : purpose == Purpose::Node    ? nodes_
                 : local_ && IsLocalName(name) ? local_
                                               : direct_;
    if (!role) co_return Fail("no DNS server");
    co_return co_await role->Exchange(name, type);
  }

 private:
  DnsTransport* find(const std::string& tag) const {
    const auto found = servers_.find(tag);
    return found == servers_.end() ? nullptr : found->second.get();
  }

  Result<std::unique_ptr<DnsTransport>> newServer(const DnsServerOptions& options, Runtime& runtime) const {
    auto address = DnsServerAddress::Parse(options.Address);
    if (!address) return Fail(address.error());
    const DnsPath path{runtime.Sockets.get(), runtime.Tls.get(), runtime.FindOutbound(options.Detour),
                       find(options.Resolver)};
    if (!path.Detour && !options.Detour.empty()) return Fail("unknown outbound " + options.Detour);
    if (!path.Resolver && !options.Resolver.empty()) return Fail("unknown DNS server " + options.Resolver);
    return NewServerTransport(std::move(*address), path);
  }

  Result<std::unique_ptr<DnsTransport>> newRegistered(const DnsServerOptions& options,
                                                      Runtime& runtime) const {
    const auto factory = runtime.Host.DnsTypes.find(options.Type);
    if (factory == runtime.Host.DnsTypes.end()) return Fail("unknown type " + options.Type);
    return factory->second(options, [this](const std::string& tag) { return find(tag); });
  }

  static Addresses atLeastOne(Addresses found) {
    if (found && found->empty()) return Fail("no such host");
    return found;
  }

  Task<Addresses> lookupFamily(const std::string& name, uint16_t type, Purpose purpose) {
    Result<DnsReply> reply = co_await Query(name, type, purpose);
    if (!reply) co_return Fail(reply.error());
    std::vector<IP> addresses = std::move(reply->Answer.Addresses);
    if (fakeRange_)
      std::erase_if(addresses, [this](const IP& address) { return fakeRange_->Contains(address); });
    co_return addresses;
  }

  Task<> lookupIpv6(const std::string& name, Purpose purpose, std::vector<IP>& into, Event& done) {
    Addresses found = co_await lookupFamily(name, dnsmsg::kTypeAAAA, purpose);
    if (found) into = std::move(*found);
    done.Set();
  }

  Task<Addresses> lookupBoth(const std::string& name, Purpose purpose) {
    std::vector<IP> ipv6;
    Event done;
    TaskGroup beside;
    beside.Spawn(lookupIpv6(name, purpose, ipv6, done));

    Addresses found = co_await lookupFamily(name, dnsmsg::kTypeA, purpose);
    if (!found || found->empty()) {
      co_await done.Wait();
      co_return ipv6.empty() ? atLeastOne(std::move(found)) : Addresses(ipv6);
    }
    co_await Race(done.Wait(), Sleep(kIpv6Grace));
    // Second in line, so that a network without IPv4 does not try every IPv4 address first.
    if (!ipv6.empty()) found->insert(found->begin() + 1, ipv6.front());
    co_return found;
  }

  const bool ipv6_;
  const std::optional<IPPrefix> fakeRange_;
  std::map<std::string, std::unique_ptr<DnsTransport>> servers_;
  std::optional<CachedTransport> direct_, remote_, nodes_, local_;
};

}  // namespace

Result<std::unique_ptr<Resolver>> NewResolver(Runtime& runtime) {
  const DnsOptions& options = runtime.Document.Dns;
  auto resolver = std::make_unique<RoleResolver>(options);
  for (const DnsServerOptions& server : options.Servers) {
    if (auto added = resolver->AddServer(server, runtime); !added)
      return Fail("DNS server " + server.Tag, added.error());
  }
  if (auto assigned = resolver->AssignRoles(options); !assigned) return Fail(assigned.error());
  return resolver;
}

}  // namespace fenwa::proxy
