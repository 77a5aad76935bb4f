#include "core/config/dns_probes.h"

#include <algorithm>

#include "base/file.h"
#include "base/text.h"
#include "core/config/dns_section.h"
#include "core/enginetypes/name_pattern.h"
#include "core/netx/fake_ip.h"
#include "proxy/dns/single_query.h"

namespace fenwa::config {
namespace {

using Servers = std::vector<std::string>;

constexpr char kProbeName[] = "www.apple.com";
constexpr Duration kAnswerLife = 5min;
constexpr Duration kSilenceLife = 1min;
constexpr Duration kGrace = 200ms;  // How long a server that has answered waits for those listed before it.
constexpr size_t kServersPerRole = 8;  // A subscription cannot have more probed than these.

constexpr std::vector<std::string> sub::DNS::* kRoles[] = {&sub::DNS::Nameserver, &sub::DNS::Direct,
                                                           &sub::DNS::Bootstrap, &sub::DNS::ProxyServer,
                                                           &sub::DNS::Fallback};

Servers leading(Servers servers) {
  if (servers.size() > kServersPerRole) servers.resize(kServersPerRole);
  return servers;
}

// Node host → the resolvers that the description assigns to it.
std::map<std::string, Servers> assignedResolvers(const sub::DNS& dns, const std::vector<std::string>& hosts) {
  std::map<std::string, Servers> policies, assigned;
  for (const sub::DNSPolicy& policy : dns.Policy) {
    if (const auto pattern = EnginePattern(policy.Pattern)) policies.emplace(*pattern, policy.Servers);
  }
  for (const std::string& written : hosts) {
    const std::string host = Lower(Trim(written));
    const Servers* policy = enginetypes::FindByPattern(policies, host);
    const Servers& servers = policy && !policy->empty() ? *policy : dns.ProxyServer;
    if (!host.empty() && !IP::Parse(host) && !servers.empty()) assigned[host] = leading(servers);
  }
  return assigned;
}

bool hasName(const std::string& server) {
  const auto address = proxy::DnsServerAddress::Parse(server);
  return address && !IP::Parse(address->Server.Host);
}

}  // namespace

DnsProbes::DnsProbes(ProbeSettings settings, Clock& clock) : settings_(std::move(settings)), clock_(clock) {}

sub::DNS DnsProbes::WorkingDNS(const sub::DNS& dns, const std::vector<std::string>& nodeServers) {
  Prewarm(dns, nodeServers);
  sub::DNS working = dns;
  working.NodeResolvers = NodeResolvers(dns, nodeServers);
  bool directAnswers = false, bootstrapAnswers = false;
  for (const auto role : kRoles) {
    Servers& servers = working.*role;
    if (servers.empty()) continue;
    const auto answering = firstAnswering(leading(servers));
    servers = {answering.value_or(servers.front())};
    directAnswers |= answering && (role == &sub::DNS::Nameserver || role == &sub::DNS::Direct);
    bootstrapAnswers |= answering && role == &sub::DNS::Bootstrap;
  }

  // Without these two nothing at all could be reached, so a server found here stands in for them.
  const auto named = [&](const auto role) { return std::ranges::any_of(working.*role, hasName); };
  const bool needsBootstrap =
      std::ranges::any_of(kRoles, named) ||
      std::ranges::any_of(working.NodeResolvers, hasName, &std::pair<const std::string, std::string>::second);
  if (needsBootstrap && !bootstrapAnswers) working.Bootstrap = {WorkingDirectDNS()};
  if (!directAnswers) working.Direct = {WorkingDirectDNS()};
  return working;
}

std::string DnsProbes::WorkingDirectDNS() {
  if (auto plain = fastest(plainServers())) return *plain;
  if (auto secure = fastest(settings_.HttpsServers)) return *secure;
  return settings_.PlainServers.empty() ? "" : settings_.PlainServers.front();
}

void DnsProbes::Prewarm(const std::optional<sub::DNS>& dns, const std::vector<std::string>& nodeServers) {
  if (!dns) {
    tasks_.Go([this](const Context&) { WorkingDirectDNS(); });
    return;
  }
  for (const auto role : kRoles) start(leading((*dns).*role));
  for (const auto& [host, servers] : assignedResolvers(*dns, nodeServers)) start(servers);
}

std::map<std::string, std::string> DnsProbes::NodeResolvers(const std::optional<sub::DNS>& dns,
                                                            const std::vector<std::string>& hosts) {
  std::map<std::string, std::string> chosen;
  if (!dns) return chosen;
  std::map<Servers, std::string> decided;
  for (const auto& [host, servers] : assignedResolvers(*dns, hosts)) {
    if (!decided.contains(servers)) decided[servers] = firstAnswering(servers).value_or(servers.front());
    chosen[host] = decided[servers];
  }
  return chosen;
}

void DnsProbes::ClearProbeCache() {
  const std::lock_guard lock(mutex_);
  probes_.clear();
}

Result<std::vector<IP>> DnsProbes::Resolve(const Context& ctx, const std::string& server,
                                           const std::string& name, int type) {
  const auto address = proxy::DnsServerAddress::Parse(server);
  if (!address) return Fail(address.error());
  proxy::SingleQuery query{.Server = *address,
                           .ExtraRoots = settings_.ExtraRoots,
                           .Name = name,
                           .Type = static_cast<uint16_t>(type)};
  if (hasName(server)) {
    Servers numeric = plainServers();
    std::erase_if(numeric, hasName);
    if (const auto bootstrap = fastest(numeric))
      query.Bootstrap = *proxy::DnsServerAddress::Parse(*bootstrap);
  }
  auto answer = proxy::AskDnsServer(ctx, query);
  if (!answer) return Fail(answer.error());
  return std::move(answer->Addresses);
}

std::vector<std::string> DnsProbes::SystemDNS() const {
  if (const std::lock_guard lock(mutex_); held_) return *held_;
  const std::string text = ReadFile(settings_.ResolvConf).value_or("");
  Servers servers;
  for (const std::string_view line : Split(text, "\n")) {
    const auto fields = Fields(line);
    const auto address =
        fields.size() >= 2 && fields[0] == "nameserver" ? IP::Parse(fields[1]) : std::nullopt;
    if (address && !address->IsLoopback() && !address->IsUnspecified() && !netx::IsFakeIP(*address)) {
      servers.push_back(address->String());
    }
  }
  return servers;
}

void DnsProbes::HoldSystemDNS(std::vector<std::string> servers) {
  const std::lock_guard lock(mutex_);
  held_ = std::move(servers);
}

void DnsProbes::ReleaseSystemDNS() {
  const std::lock_guard lock(mutex_);
  held_.reset();
}

// The probe of each server, begun now unless one is running or recent.
DnsProbes::Probes DnsProbes::start(const Servers& servers) {
  const std::lock_guard lock(mutex_);
  Probes started;
  for (const std::string& server : servers) {
    std::shared_ptr<Probe>& probe = probes_[server];
    if (!probe || (probe->answers && clock_.Steady() >= probe->expires)) {
      probe = std::make_shared<Probe>();
      if (!tasks_.Go([this, server, probe](const Context& ctx) { run(ctx, server, *probe); }))
        probe->answers = false;
    }
    started.push_back(probe);
  }
  return started;
}

void DnsProbes::run(const Context& ctx, const std::string& server, Probe& probe) {
  const Instant begun = std::chrono::steady_clock::now();
  const bool answers = Resolve(ctx.WithTimeout(settings_.Timeout), server, kProbeName, kTypeA).has_value();
  const std::lock_guard lock(mutex_);
  probe = {answers, std::chrono::steady_clock::now() - begun,
           clock_.Steady() + (answers ? kAnswerLife : kSilenceLife)};
  probed_.notify_all();
}

// Waits until one has answered or all have failed. Every probe ends within its time limit.
void DnsProbes::awaitAny(std::unique_lock<std::mutex>& lock, const Probes& probes) {
  probed_.wait(lock, [&] {
    return std::ranges::any_of(probes, [](const auto& probe) { return probe->answers == true; }) ||
           std::ranges::all_of(probes, [](const auto& probe) { return probe->answers == false; });
  });
}

std::optional<std::string> DnsProbes::firstAnswering(const Servers& servers) {
  const Probes probes = start(servers);
  std::unique_lock lock(mutex_);
  awaitAny(lock, probes);
  const auto hopeful = [](const auto& probe) { return probe->answers != false; };
  probed_.wait_for(lock, kGrace, [&] {
    const auto first = std::ranges::find_if(probes, hopeful);
    return first == probes.end() || (*first)->answers == true;
  });
  const auto first = std::ranges::find(probes, true, &Probe::answers);
  if (first == probes.end()) return {};
  return servers[first - probes.begin()];
}

std::optional<std::string> DnsProbes::fastest(const Servers& servers) {
  const Probes probes = start(servers);
  std::unique_lock lock(mutex_);
  awaitAny(lock, probes);
  const auto time = [](const auto& probe) { return probe->answers == true ? probe->took : Duration::max(); };
  const auto best = std::ranges::min_element(probes, {}, time);
  if (best == probes.end() || (*best)->answers != true) return {};
  return servers[best - probes.begin()];
}

Servers DnsProbes::plainServers() const {
  Servers servers = settings_.PlainServers;
  std::ranges::move(SystemDNS(), std::back_inserter(servers));
  return servers;
}

}  // namespace fenwa::config
