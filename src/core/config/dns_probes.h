#pragma once

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/ip.h"
#include "base/result.h"
#include "base/tasks.h"
#include "core/sub/profile.h"

namespace fenwa::config {

inline constexpr int kTypeA = 1;
inline constexpr int kTypeAAAA = 28;

struct ProbeSettings {
  std::vector<std::string> PlainServers;  // Public resolvers, tried beside the system's.
  std::vector<std::string> HttpsServers;  // For networks that block plain DNS.
  std::vector<std::string> ExtraRoots;
  std::filesystem::path ResolvConf = "/etc/resolv.conf";
  Duration Timeout = 2s;  // Of one probe.
};

// Finds the DNS servers that answer on the current network, and remembers the results for some minutes so
// that connecting does not wait for them. One for the process; safe to use from any thread.
class DnsProbes {
 public:
  DnsProbes(ProbeSettings settings, Clock& clock);

  // The description with one server for each role, and with the resolver of each node's host.
  sub::DNS WorkingDNS(const sub::DNS& dns, const std::vector<std::string>& nodeServers);
  // The fastest plain server among the public ones and the system's, else one over HTTPS, else the first
  // public one.
  std::string WorkingDirectDNS();
  // Starts the probes that the two calls above would wait for, and returns at once.
  void Prewarm(const std::optional<sub::DNS>& dns, const std::vector<std::string>& nodeServers);
  // Host name in lower case → the first answering one of the resolvers that the description assigns to it.
  std::map<std::string, std::string> NodeResolvers(const std::optional<sub::DNS>& dns,
                                                   const std::vector<std::string>& hosts);
  void ClearProbeCache();

  // Asks one server, outside any tunnel, for the addresses of `type` (kTypeA or kTypeAAAA).
  Result<std::vector<IP>> Resolve(const Context& ctx, const std::string& server, const std::string& name,
                                  int type);

  // The held list while there is one, else the system's resolvers without loopback and fake addresses.
  std::vector<std::string> SystemDNS() const;
  void HoldSystemDNS(std::vector<std::string> servers);
  void ReleaseSystemDNS();

 private:
  struct Probe {
    std::optional<bool> answers;  // Unknown while the probe runs.
    Duration took{};
    Instant expires;
  };
  using Probes = std::vector<std::shared_ptr<const Probe>>;

  Probes start(const std::vector<std::string>& servers);
  void run(const Context& ctx, const std::string& server, Probe& probe);
  void awaitAny(std::unique_lock<std::mutex>& lock, const Probes& probes);
  std::optional<std::string> firstAnswering(const std::vector<std::string>& servers);
  std::optional<std::string> fastest(const std::vector<std::string>& servers);
  std::vector<std::string> plainServers() const;

  const ProbeSettings settings_;
  Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable probed_;
  std::map<std::string, std::shared_ptr<Probe>> probes_;
  std::optional<std::vector<std::string>> held_;
  Tasks tasks_;
};

}  // namespace fenwa::config
