// The data path against the independent clients, in a private network. Rounds of the contestants alternate,
// so that whatever else the machine does falls on both.

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include <fmt/format.h>

#include "proxy/client.h"
#include "proxy/load.h"
#include "support/expect.h"
#include "support/figure.h"
#include "support/process.h"
#include "support/proxy/node_server.h"
#include "support/uplink.h"

namespace fenwa::bench {
namespace {

using namespace testing;
using proxy::OutboundOptions;

constexpr int kRounds = 5;
constexpr auto kRound = 1s;
constexpr uint16_t kOriginPort = 8080;
constexpr double kGiB = 1 << 30;

const OutboundOptions kDirect = {.Type = "direct", .Tag = "direct"};
const OutboundOptions kAes = {.Type = "shadowsocks", .Method = "aes-128-gcm"};
const OutboundOptions kChaCha = {.Type = "shadowsocks", .Method = "chacha20-ietf-poly1305"};
const OutboundOptions kTrojan = {.Type = "trojan", .Tls = {.Enabled = true, .ServerName = "localhost"}};

// As the core would run it, with the process lookup on. No rule matches the origin.
proxy::Options through(const OutboundOptions& outbound, int rules = 10) {
  proxy::Options options{.Outbounds = {outbound}, .Route = {.Final = outbound.Tag, .FindProcess = true}};
  for (int i = 0; i < rules; ++i) {
    proxy::RuleOptions& rule = options.Route.Rules.emplace_back();
    rule.Outbound = outbound.Tag;
    if (i % 10 < 6) rule.Suffixes = {fmt::format("site{}.example", i)};
    if (i % 10 == 6) rule.Keywords = {fmt::format("word{}x", i)};
    if (i % 10 > 6) rule.Prefixes = {fmt::format("10.{}.{}.0/24", i / 256, i % 256)};
  }
  return options;
}

Connect via(const Client& client) {
  return [&client] { return ViaSocks(client.Port(), "127.0.0.1", kOriginPort); };
}

// With a name for the rules to work on, as a browser's connections have.
Connect viaWithName(const Client& client) {
  return [&client] { return ViaSocks(client.Port(), "localhost", kOriginPort); };
}

double megabytesPerSecond(double bytes) { return bytes / 1e6 / kRound.count(); }

// The medians of two measurements.
std::pair<double, double> alternate(const std::function<double()>& first,
                                    const std::function<double()>& second) {
  std::vector<double> firsts;
  std::vector<double> seconds;
  for (int round = 0; round < kRounds; ++round) {
    firsts.push_back(first());
    seconds.push_back(second());
  }
  return {Median(firsts), Median(seconds)};
}

void measureProtocol(std::string_view name, const OutboundOptions& node, std::string_view peerName,
                     double cpuGoal) {
  const Certificate certificate;
  const NodeServer server(node, certificate);
  proxy::Options options = through(server.Node());
  options.ExtraRoots = {certificate.Pem()};
  const Client ours(options);
  const Client peer(server.Node(), certificate.File());

  std::map<const Client*, std::vector<double>> cpu;
  const auto download = [&](const Client& client) {
    const double before = CpuSeconds(client.Pid());
    const double bytes = Download(via(client), kRound);
    cpu[&client].push_back((CpuSeconds(client.Pid()) - before) / (bytes / kGiB));
    return megabytesPerSecond(bytes);
  };
  const auto [ourSpeed, peerSpeed] =
      alternate([&] { return download(ours); }, [&] { return download(peer); });
  const double ourCpu = Median(cpu[&ours]);
  const double peerCpu = Median(cpu[&peer]);
  const std::string unit = fmt::format("× {}", peerName);
  ReportAtMost(fmt::format("client CPU per GiB, {}", name), ourCpu / peerCpu, cpuGoal, unit,
               fmt::format("{:.2f} s against {:.2f} s", ourCpu, peerCpu));
  ReportAtLeast(fmt::format("throughput, {}", name), ourSpeed / peerSpeed, 1, unit,
                fmt::format("{:.0f} against {:.0f} MB/s", ourSpeed, peerSpeed));
}

void reportAgainstNoProxy(std::string_view name, std::pair<double, double> bytes, double goal) {
  const auto [proxied, bare] = bytes;
  ReportAtLeast(
      name, proxied / bare, goal, "× no proxy",
      fmt::format("{:.0f} against {:.0f} MB/s", megabytesPerSecond(proxied), megabytesPerSecond(bare)));
}

void measureMixedPort() {
  const Client ours(through(kDirect));
  const Connect bare = [] { return Socket::Tcp(kOriginPort); };
  reportAgainstNoProxy(
      "direct route through the mixed port",
      alternate([&] { return Download(via(ours), kRound); }, [&] { return Download(bare, kRound); }), 0.5);
}

void measureTun() {
  const Uplink uplink;
  const ChildProcess origin(uplink.Beyond({ThisProgram(), "origin", Uplink::kIpv4}));
  const Connect far = [] { return Socket::Tcp(kOriginPort, Uplink::kIpv4); };
  const auto listens = [&] {
    return RunToEnd(uplink.Beyond({"ss", "-Hltn"})).contains(std::to_string(kOriginPort));
  };
  if (!Eventually(listens)) throw std::runtime_error("the far origin did not start");

  proxy::Options options = through(kDirect);
  options.Inbounds = {{.Type = "tun", .Tag = "tun-in", .Addresses = {"172.19.0.1/30"}, .Mtu = 9000}};
  options.Route.AutoDetectInterface = true;
  const auto captured = [&] {
    const Client ours(options);
    return Download(far, kRound);
  };
  reportAgainstNoProxy("direct route through TUN", alternate(captured, [&] { return Download(far, kRound); }),
                       0.2);
}

void measureConnectionRate(const OutboundOptions& node) {
  const Client ours(through(node));
  const Client manyRules(through(node, 20'000));
  proxy::Options oneUser = through(node);
  oneUser.Route.User = ::getuid();  // As the root service runs it.
  const Client ownersChecked(oneUser);
  const Client peer(node, {});
  const auto rateOf = [](Connect connect) {
    return [connect] { return ConnectionRate(connect, 16, kRound); };
  };

  const auto [ourRate, peerRate] = alternate(rateOf(via(ours)), rateOf(via(peer)));
  ReportAtLeast("new connections a second, Shadowsocks, 16 clients", ourRate / peerRate, 1, "× ss-local",
                fmt::format("{:.0f} against {:.0f}", ourRate, peerRate));
  const auto [many, few] = alternate(rateOf(viaWithName(manyRules)), rateOf(viaWithName(ours)));
  ReportAtLeast("the same by name, with 20,000 rules", many / few, 0.9, "× 10 rules",
                fmt::format("{:.0f} against {:.0f}", many, few));
  const auto [checked, unchecked] = alternate(rateOf(via(ownersChecked)), rateOf(via(ours)));
  ReportAtLeast("the same, each one's owner looked up", checked / unchecked, 0.9, "× without",
                fmt::format("{:.0f} against {:.0f}", checked, unchecked));
}

void measureOpenConnections(const OutboundOptions& node, rlim_t descriptors) {
  const auto kibEach = [](const Client& client) {
    constexpr int kCount = 1000;
    const auto warm = Hold(via(client), 1);
    const double before = ResidentKiB(client.Pid());
    const auto held = Hold(via(client), kCount);
    return (ResidentKiB(client.Pid()) - before) / held.size();
  };
  const auto [ours, peer] =
      alternate([&] { return kibEach(Client(through(node))); }, [&] { return kibEach(Client(node, {})); });
  ReportAtMost("memory per idle connection, at 1,000", ours / peer, 1, "× ss-local",
               fmt::format("{:.1f} against {:.1f} KiB", ours, peer));

  constexpr int kMany = 10'000;
  const Client client(through(node));
  // A connection takes two descriptors, in the proxy and in the server alike.
  auto held = Hold(via(client), std::min<int>(kMany, descriptors / 2 - 16));
  const int answering = CountAnswering(held);
  ReportAtLeast("open connections that are all served", answering, kMany, "connections",
                fmt::format("of {} opened, in {:.0f} MiB; a process may have {} descriptors here",
                            held.size(), ResidentKiB(client.Pid()) / 1024, descriptors));
}

// For this process and those it starts; answers the new limit.
rlim_t raiseDescriptorLimit() {
  rlimit limit{32768, 32768};
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  return limit.rlim_cur;
}

void measure() {
  Must(EnterPrivateNetwork());
  // Otherwise the closed connections of one round would use up the ports of the next.
  std::ofstream("/proc/sys/net/ipv4/tcp_max_tw_buckets") << 0;
  const rlim_t descriptors = raiseDescriptorLimit();
  ChildProcess origin({ThisProgram(), "origin", "127.0.0.1"});
  AwaitListening(origin, kOriginPort);

  measureProtocol("Shadowsocks aes-128-gcm", kAes, "ss-local", 0.35);
  measureProtocol("Shadowsocks chacha20", kChaCha, "ss-local", 0.6);
  measureProtocol("Trojan", kTrojan, "trojan", 0.6);
  measureMixedPort();
  const NodeServer server(kAes, Certificate());
  measureConnectionRate(server.Node());
  measureOpenConnections(server.Node(), descriptors);
  measureTun();
}

}  // namespace
}  // namespace fenwa::bench

int main(int count, char** arguments) {
  const std::string_view role = count == 3 ? arguments[1] : "";
  if (role == "origin") {
    fenwa::bench::RunOrigin(arguments[2], fenwa::bench::kOriginPort);
  } else if (role == "proxy") {
    fenwa::bench::RunProxy(arguments[2]);
  } else {
    fenwa::bench::measure();
  }
}
