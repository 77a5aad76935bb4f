// The data path against the independent clients, in a private network. Rounds of the contestants alternate,
// so that whatever else the machine does falls on both.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <ranges>
#include <thread>

#include <fmt/format.h>

#include "proxy/bytes/buffer_share.h"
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
// An origin's send buffer where thousands of its downloads stall.
constexpr int kNarrowSendBuffer = 16 * 1024;

const OutboundOptions kDirect = {.Type = "direct", .Tag = "direct"};
const OutboundOptions kAes = {.Type = "shadowsocks", .Method = "aes-128-gcm"};
const OutboundOptions kChaCha = {.Type = "shadowsocks", .Method = "chacha20-ietf-poly1305"};
const OutboundOptions kTrojan = {.Type = "trojan", .Tls = {.Enabled = true, .ServerName = "localhost"}};
const OutboundOptions kHysteria2 = {.Type = "hysteria2", .Tls = {.Enabled = true, .ServerName = "localhost"}};
const OutboundOptions kTuic = {.Type = "tuic", .Tls = {.Enabled = true, .ServerName = "localhost"}};
const OutboundOptions kAnyTls = {.Type = "anytls", .Tls = {.Enabled = true, .ServerName = "localhost"}};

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

struct Compared {
  double FirstSpeed, SecondSpeed;  // MB/s
  double FirstCpu, SecondCpu;      // s per GiB
};

// What downloads go through, and the process whose CPU they cost.
struct Contestant {
  pid_t Pid;
  std::function<double()> Download;  // The bytes of one round.
};

Contestant contestant(const Client& client) {
  return {client.Pid(), [&client] { return Download(via(client), kRound); }};
}

// Downloads through both in alternate rounds, and measures each one's CPU while it does.
Compared compareDownloads(const Contestant& first, const Contestant& second) {
  std::map<const Contestant*, std::vector<double>> cpu;
  const auto download = [&](const Contestant& client) {
    const double before = CpuSeconds(client.Pid);
    const double bytes = client.Download();
    cpu[&client].push_back((CpuSeconds(client.Pid) - before) / (bytes / kGiB));
    return megabytesPerSecond(bytes);
  };
  const auto [firstSpeed, secondSpeed] =
      alternate([&] { return download(first); }, [&] { return download(second); });
  return {firstSpeed, secondSpeed, Median(cpu[&first]), Median(cpu[&second])};
}

Compared compareDownloads(const Client& first, const Client& second) {
  return compareDownloads(contestant(first), contestant(second));
}

void reportCompared(std::string_view name, const Compared& figures, std::string_view against, double cpuGoal,
                    double speedGoal) {
  const std::string unit = fmt::format("× {}", against);
  ReportAtMost(fmt::format("client CPU per GiB, {}", name), figures.FirstCpu / figures.SecondCpu, cpuGoal,
               unit, fmt::format("{:.2f} s against {:.2f} s", figures.FirstCpu, figures.SecondCpu));
  ReportAtLeast(fmt::format("throughput, {}", name), figures.FirstSpeed / figures.SecondSpeed, speedGoal,
                unit, fmt::format("{:.0f} against {:.0f} MB/s", figures.FirstSpeed, figures.SecondSpeed));
}

proxy::Options trusting(proxy::Options options, const Certificate& certificate) {
  options.ExtraRoots = {certificate.Pem()};
  return options;
}

void measureProtocol(std::string_view name, const OutboundOptions& node, std::string_view peerName,
                     double cpuGoal) {
  const Certificate certificate;
  const NodeServer server(node, certificate);
  const Client ours(trusting(through(server.Node()), certificate));
  const Client peer(server.Node(), certificate.File());
  reportCompared(name, compareDownloads(ours, peer), peerName, cpuGoal, 1);
}

// The memory that one more open connection costs the client, at 1,000 of them.
double kibPerIdleConnection(const Client& client) {
  constexpr int kCount = 1000;
  // Enough for each of the client's threads to have made what it keeps for all its connections.
  const auto warm = Hold(via(client), 16);
  const double before = ResidentKiB(client.Pid());
  const auto held = Hold(via(client), kCount);
  return (ResidentKiB(client.Pid()) - before) / held.size();
}

// Nodes whose servers are ours and have no client of their own to compare with are held against our Trojan,
// through the same machine.
void measureAgainstTrojan(std::string_view name, const OutboundOptions& node, double cpuGoal,
                          double speedGoal) {
  const Certificate certificate;
  const NodeServer trojanServer(kTrojan, certificate);
  const NodeServer server(node, certificate);
  const proxy::Options trojan = trusting(through(trojanServer.Node()), certificate);
  const proxy::Options options = trusting(through(server.Node()), certificate);
  {
    const Client ours(options);
    const Client reference(trojan);
    reportCompared(name, compareDownloads(ours, reference), "our Trojan", cpuGoal, speedGoal);
  }
  const auto [ours, reference] = alternate([&] { return kibPerIdleConnection(Client(options)); },
                                           [&] { return kibPerIdleConnection(Client(trojan)); });
  ReportAtMost(fmt::format("memory per idle connection, {}, at 1,000", name), ours / reference, 1,
               "× our Trojan", fmt::format("{:.1f} against {:.1f} KiB", ours, reference));
}

// Beside a client on an independent QUIC stack that reads one stream from the same server on one thread and
// carries the bytes nowhere, where ours writes them on to the local application.
void measureAgainstQuicGo(std::string_view name, const OutboundOptions& node, double cpuGoal) {
  const Certificate certificate;
  const NodeServer server(node, certificate);
  const Client ours(trusting(through(server.Node()), certificate));
  QuicReader reader(server.Node(), certificate.File(), fmt::format("127.0.0.1:{}", kOriginPort));
  const Compared figures =
      compareDownloads(contestant(ours), {reader.Pid(), [&reader] { return reader.Download(kRound); }});
  ReportAtMost(fmt::format("client CPU per GiB, {}, beside a plain QUIC client", name),
               figures.FirstCpu / figures.SecondCpu, cpuGoal, "× quic-go",
               fmt::format("{:.2f} s against {:.2f} s, at {:.0f} and {:.0f} MB/s", figures.FirstCpu,
                           figures.SecondCpu, figures.FirstSpeed, figures.SecondSpeed));
}

// One QUIC connection carries every stream, so new connections cost no handshake each.
void measureStreamRate(std::string_view name, const OutboundOptions& node) {
  const Certificate certificate;
  const NodeServer server(node, certificate);
  const Client ours(trusting(through(server.Node()), certificate));
  const auto warm = Hold(via(ours), 1);
  const int before = UdpSockets(ours.Pid());
  const double rate = ConnectionRate(via(ours), 16, kRound);
  const int opened = UdpSockets(ours.Pid()) - before;
  ReportAtLeast(fmt::format("new connections a second, {}, 16 clients", name), rate, 200, "a second",
                fmt::format("{} more UDP sockets after {:.0f} connections", opened, rate * kRound.count()));
  ReportAtMost(fmt::format("QUIC connections opened for them, {}", name), opened, 0, "connections");
}

// The first bytes of a download must not wait for those that the applications of other downloads on the same
// connection have yet to read: each of those may hold its stream's window, never the connection's.
void measureHeadsBesideSlowReaders(std::string_view name, const OutboundOptions& node) {
  constexpr int kHeads = 150;
  constexpr double kSlowMs = 50;
  const Certificate certificate;
  const NodeServer server(node, certificate);
  const Client ours(trusting(through(server.Node()), certificate));
  std::vector<double> heads;
  {
    const PacedDownloads slow(via(ours), 4, 1e6);
    // Long enough for the paced downloads to fill what the proxy and the connection may hold for them.
    std::this_thread::sleep_for(2s);
    heads = HeadMillis(via(ours), kHeads);
  }
  const auto slowHeads = std::ranges::count_if(heads, [](double head) { return head > kSlowMs; });
  ReportAtMost(fmt::format("heads over {:.0f} ms beside 4 paced downloads, {}", kSlowMs, name),
               static_cast<double>(slowHeads), 0, fmt::format("of {}", kHeads),
               fmt::format("median {:.1f} ms, slowest {:.1f} ms; 1 MB/s each", Median(heads),
                           std::ranges::max(heads)));
}

// Once downloads whose applications do not read have filled what the system holds for them and the client
// has nothing left to read: its memory stands still, and so does its work, which through a QUIC node goes on
// for seconds while the memory stays the same. Answers the memory then.
double settledKiB(const Client& client, Duration pause = 500ms, Duration limit = 60s) {
  double last = 0;
  double lastCpu = 0;
  const auto settled = [&] {
    const double now = ResidentKiB(client.Pid());
    const double cpu = CpuSeconds(client.Pid());
    const bool still = now == last && cpu - lastCpu < 0.01;
    last = now;
    lastCpu = cpu;
    if (!still) std::this_thread::sleep_for(pause);
    return still;
  };
  if (!Eventually(settled, limit)) throw std::runtime_error("the client's memory kept growing");
  return last;
}

// Downloads whose applications have stopped reading hold at most their streams' first windows, so that beside
// them, and beside others that read slowly, a new download's first bytes wait for none of them. All of them
// share one connection with the new ones: the server allows 100 streams on each.
void measureHeadsBesideStoppedReaders(std::string_view name, const OutboundOptions& node) {
  constexpr int kHeads = 150;
  constexpr int kStopped = 60;
  constexpr int kSlow = 30;
  constexpr double kSlowRate = 512 * 1024;
  const Certificate certificate;
  const NodeServer server(node, certificate);
  const Client ours(trusting(through(server.Node()), certificate));
  std::vector<double> heads;
  {
    std::vector<Socket> stopped;
    for (int i = 0; i < kStopped; ++i) {
      stopped.push_back(via(ours)());
      stopped.back().Send("\1");
      // As an application that stops reading after the first bytes.
      if (stopped.back().ReceiveSome().empty()) throw std::runtime_error("a download gave nothing");
    }
    (void)settledKiB(ours);
    const PacedDownloads slow(via(ours), kSlow, kSlowRate);
    // Long enough for the slow downloads to fill what the system, the proxy and the connection hold.
    std::this_thread::sleep_for(3s);
    heads = HeadMillis(via(ours), kHeads);
  }
  std::ranges::sort(heads);
  const double p99 = heads[heads.size() * 99 / 100 - 1];
  ReportBoth(fmt::format("heads beside {} stopped and {} slow downloads, {}: p99 and slowest", kStopped,
                         kSlow, name),
             {p99, false, 50, "ms"}, {heads.back(), false, 100, "ms"},
             fmt::format("median {:.1f} ms of {}, all on one connection; the slow ones 512 KiB/s each",
                         Median(heads), kHeads));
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
      alternate([&] { return Download(via(ours), kRound); }, [&] { return Download(bare, kRound); }), 0.8);
}

struct StalledMemory {
  double KibEach = 0;   // Held by each of the stalled downloads.
  double MibAfter = 0;  // Held beyond what it was before, once they have ended.
};

// The memory that a download whose application does not read holds in the client, at 200 of them, asked of
// the mixed port; and, when asked, what the client still holds 10 s after they have ended.
StalledMemory stalledMemory(const proxy::Options& options, bool tunnel, bool after = false) {
  constexpr int kCount = 200;
  constexpr auto kAfter = 10s;
  const Client ours(options);
  // Enough for each of the client's threads to have made what it keeps for all its connections.
  const auto warm = Hold(via(ours), 16);
  const double before = ResidentKiB(ours.Pid());
  std::vector<Socket> stalled;
  for (int i = 0; i < kCount; ++i) stalled.push_back(StalledDownload(ours.Port(), tunnel, kOriginPort));
  const double last = settledKiB(ours);
  if (!after) return {(last - before) / kCount};
  stalled.clear();
  std::this_thread::sleep_for(kAfter);
  return {(last - before) / kCount, (ResidentKiB(ours.Pid()) - before) / 1024};
}

double kibPerStalledDownload(bool tunnel) { return stalledMemory(through(kDirect), tunnel).KibEach; }

void measureStalledDownloads() {
  for (const bool tunnel : {true, false}) {
    std::vector<double> rounds;
    for (int round = 0; round < 3; ++round) rounds.push_back(kibPerStalledDownload(tunnel));
    ReportAtMost(fmt::format("memory per stalled download, {}, at 200", tunnel ? "CONNECT" : "plain GET"),
                 Median(rounds), 250, "KiB",
                 fmt::format("{:.0f}–{:.0f} KiB in 3 rounds, through the mixed port on a direct route",
                             std::ranges::min(rounds), std::ranges::max(rounds)));
  }
}

// What the client's memory grows by under 5,000 plain GETs that devices on the network ask of the LAN share
// and never read, of an origin beyond the uplink: no more than the LAN's share of buffers and what the
// connections cost beside, however much the origin sends.
void measureStalledLanDownloads() {
  constexpr int kCount = 5000;
  constexpr int kDevices = 10;  // Each within the connections that one address of the network may hold.
  constexpr double kEachKiB = 16;
  // Small, as a phone's would be; with the origin's, so that what the system holds of 5,000 downloads stays
  // well within its limits, which other programs on the machine share.
  constexpr int kDeviceBuffer = 4096;
  const Uplink uplink;
  const ChildProcess origin(uplink.Beyond({ThisProgram(), "narrow-origin", Uplink::kIpv4}));
  const auto listens = [&] {
    return RunToEnd(uplink.Beyond({"ss", "-Hltn"})).contains(std::to_string(kOriginPort));
  };
  if (!Eventually(listens)) throw std::runtime_error("the far origin did not start");

  proxy::Options options = through(kDirect);
  const uint16_t lanPort = FreePort();
  options.Inbounds = {
      {.Type = "mixed", .Tag = "lan-in", .Listen = "127.0.0.1", .ListenPort = lanPort, .Shared = true}};
  const Client ours(options);
  const auto device = [](int i) { return fmt::format("127.0.0.{}", 2 + i % kDevices); };
  {
    // Enough for each of the client's threads to have made what it keeps for all its connections.
    std::vector<Socket> warm;
    for (int i = 0; i < 16; ++i)
      warm.push_back(StalledDownload(lanPort, false, kOriginPort, Uplink::kIpv4, device(i), kDeviceBuffer));
  }
  const double before = ResidentKiB(ours.Pid());
  std::vector<Socket> stalled;
  for (int i = 0; i < kCount; ++i)
    stalled.push_back(StalledDownload(lanPort, false, kOriginPort, Uplink::kIpv4, device(i), kDeviceBuffer));
  const double shareMiB = static_cast<double>(proxy::kSharedBuffers) / (1 << 20);
  const double grownMiB = (settledKiB(ours, 500ms, 120s) - before) / 1024;
  ReportAtMost(
      "memory under 5,000 stalled plain GETs from the LAN", grownMiB, shareMiB + kCount * kEachKiB / 1024,
      "MiB",
      fmt::format("the LAN's share of buffers is {:.0f} MiB; {:.1f} KiB for each connection beside it",
                  shareMiB, (grownMiB - shareMiB) * 1024 / kCount));
}

// The same through a QUIC node, whose streams may each hold what their windows let the server send.
void measureStalledQuicDownloads(std::string_view name, const OutboundOptions& node) {
  const Certificate certificate;
  const NodeServer server(node, certificate);
  const proxy::Options options = trusting(through(server.Node()), certificate);
  std::vector<double> each;
  std::vector<double> after;
  for (int round = 0; round < 3; ++round) {
    const StalledMemory memory = stalledMemory(options, true, true);
    each.push_back(memory.KibEach);
    after.push_back(memory.MibAfter);
  }
  ReportAtMost(fmt::format("memory per stalled download, {}, at 200", name), Median(each), 250, "KiB",
               fmt::format("{:.0f}–{:.0f} KiB in 3 rounds, by CONNECT", std::ranges::min(each),
                           std::ranges::max(each)));
  ReportAtMost(fmt::format("memory 10 s after 200 stalled downloads end, {}", name), Median(after), 20, "MiB",
               fmt::format("{:.1f}–{:.1f} MiB above what it was before them, in 3 rounds",
                           std::ranges::min(after), std::ranges::max(after)));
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
  // And the client's CPU for each connection, over all its threads: a rate bought with CPU on other threads
  // is what a laptop pays for when a page opens many connections at once.
  std::map<const Client*, std::vector<double>> cpu;
  const auto perConnection = [&](const Client& client, const std::function<double()>& round) {
    const double before = CpuSeconds(client.Pid());
    const double rate = round();
    cpu[&client].push_back((CpuSeconds(client.Pid()) - before) / (rate * kRound.count()) * 1e6);
    return rate;
  };
  const auto measuredRate = [&](const Client& client) {
    return [&] { return perConnection(client, [&] { return ConnectionRate(via(client), 16, kRound); }); };
  };

  // Both in the same rounds, as fast as each can, and then both at one rate that each carries.
  const auto [ourRate, peerRate] = alternate(measuredRate(ours), measuredRate(peer));
  ReportAtLeast("new connections a second, Shadowsocks, 16 clients", ourRate / peerRate, 1.2, "× ss-local",
                fmt::format("{:.0f} against {:.0f}; CPU {:.0f} against {:.0f} µs each, over all threads",
                            ourRate, peerRate, Median(cpu[&ours]), Median(cpu[&peer])));
  const double offered = peerRate / 2;
  cpu.clear();
  std::map<const Client*, std::vector<double>> answers;
  const auto measuredAtPace = [&](const Client& client) {
    return [&] {
      return perConnection(client, [&] {
        PacedConnections paced = PacedConnectionRate(via(client), 16, offered, kRound);
        answers[&client].insert(answers[&client].end(), paced.Answers.begin(), paced.Answers.end());
        return paced.Rate;
      });
    };
  };
  const auto [ourPaced, peerPaced] = alternate(measuredAtPace(ours), measuredAtPace(peer));
  const auto percentile = [&](const Client& client, double share) {
    std::vector<double>& all = answers[&client];
    std::ranges::sort(all);
    return all.at(static_cast<size_t>(share * static_cast<double>(all.size() - 1)));
  };
  const double ourCpu = Median(cpu[&ours]);
  const double peerCpu = Median(cpu[&peer]);
  ReportBoth("the same at half of ss-local's most, paced: the CPU of each, and its answer's p50",
             {ourCpu / peerCpu, false, 1.1, "× ss-local"},
             {percentile(ours, 0.5) / percentile(peer, 0.5), false, 1.1, "× ss-local"},
             fmt::format("{:.0f} against {:.0f} a second; CPU {:.0f} against {:.0f} µs each; from connect to "
                         "the first byte p50 {:.0f} against {:.0f} µs, p99 {:.0f} against {:.0f}",
                         ourPaced, peerPaced, ourCpu, peerCpu, percentile(ours, 0.5), percentile(peer, 0.5),
                         percentile(ours, 0.99), percentile(peer, 0.99)));
  // What the server and the origin can carry at all: no client could go beyond it.
  const Client second(node, {});
  const Client third(node, {});
  std::atomic<unsigned> turn = 0;
  const Connect spread = [&] {
    const std::array<const Client*, 3> peers = {&peer, &second, &third};
    return ViaSocks(peers[turn++ % peers.size()]->Port(), "127.0.0.1", kOriginPort);
  };
  const auto [three, one] = alternate(rateOf(spread), rateOf(via(peer)));
  ReportAtLeast(
      "the same through three ss-locals side by side", three / one, 1.2, "× one",
      fmt::format("{:.0f} against {:.0f}: the most that the server lets any client reach", three, one));
  const auto [many, few] = alternate(rateOf(viaWithName(manyRules)), rateOf(viaWithName(ours)));
  ReportAtLeast("the same by name, with 20,000 rules", many / few, 0.9, "× 10 rules",
                fmt::format("{:.0f} against {:.0f}", many, few));
  const auto [checked, unchecked] = alternate(rateOf(via(ownersChecked)), rateOf(via(ours)));
  ReportAtLeast("the same, each one's owner looked up", checked / unchecked, 0.9, "× without",
                fmt::format("{:.0f} against {:.0f}", checked, unchecked));
}

void measureOpenConnections(const OutboundOptions& node, rlim_t descriptors) {
  const auto [ours, peer] = alternate([&] { return kibPerIdleConnection(Client(through(node))); },
                                      [&] { return kibPerIdleConnection(Client(node, {})); });
  ReportAtMost("memory per idle connection, at 1,000", ours / peer, 0.6, "× ss-local",
               fmt::format("{:.1f} against {:.1f} KiB", ours, peer));

  // A connection takes two descriptors, in the proxy and in the server alike. Proxied connections may have
  // 7/8 of the proxy's descriptors, less the few that it holds for itself (its listeners, its loop's, its
  // log).
  constexpr int kOwnDescriptors = 32;
  const int share = static_cast<int>(descriptors - descriptors / 8 - kOwnDescriptors) / 2;
  const Client client(through(node));
  auto held = Hold(via(client), std::min<int>(share + 64, descriptors / 2 - 16));
  const int answering = CountAnswering(held);
  ReportAtLeast("open connections that are all served, up to the share", answering, share, "connections",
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

// FENWA_BENCH_ROWS=connections,chacha measures only the groups whose names hold one of the words.
bool chosen(std::string_view group) {
  const char* rows = std::getenv("FENWA_BENCH_ROWS");
  if (!rows) return true;
  for (const auto word : std::views::split(std::string_view(rows), ',')) {
    if (group.find(std::string_view(word)) != std::string_view::npos) return true;
  }
  return false;
}

void measure() {
  Must(EnterPrivateNetwork());
  // Otherwise the closed connections of one round would use up the ports of the next.
  std::ofstream("/proc/sys/net/ipv4/tcp_max_tw_buckets") << 0;
  const rlim_t descriptors = raiseDescriptorLimit();
  ChildProcess origin({ThisProgram(), "origin", "127.0.0.1"});
  AwaitListening(origin, kOriginPort);

  if (chosen("aes")) measureProtocol("Shadowsocks aes-128-gcm", kAes, "ss-local", 0.25);
  if (chosen("chacha")) measureProtocol("Shadowsocks chacha20", kChaCha, "ss-local", 0.5);
  if (chosen("trojan")) measureProtocol("Trojan", kTrojan, "trojan", 0.6);
  if (chosen("hysteria")) measureAgainstTrojan("Hysteria 2", kHysteria2, 3.5, 0.35);
  if (chosen("hysteria quic-go")) measureAgainstQuicGo("Hysteria 2", kHysteria2, 0.75);
  if (chosen("tuic")) measureAgainstTrojan("TUIC", kTuic, 3.5, 0.35);
  if (chosen("anytls")) measureAgainstTrojan("AnyTLS", kAnyTls, 1.2, 0.5);
  if (chosen("hysteria streams")) measureStreamRate("Hysteria 2", kHysteria2);
  if (chosen("hysteria heads")) measureHeadsBesideSlowReaders("Hysteria 2", kHysteria2);
  if (chosen("tuic heads")) measureHeadsBesideSlowReaders("TUIC", kTuic);
  if (chosen("hysteria stopped")) measureHeadsBesideStoppedReaders("Hysteria 2", kHysteria2);
  if (chosen("tuic stopped")) measureHeadsBesideStoppedReaders("TUIC", kTuic);
  if (chosen("memory stalled hysteria")) measureStalledQuicDownloads("Hysteria 2", kHysteria2);
  if (chosen("memory stalled tuic")) measureStalledQuicDownloads("TUIC", kTuic);
  if (chosen("mixed")) measureMixedPort();
  if (chosen("memory stalled")) measureStalledDownloads();
  if (chosen("memory lan")) measureStalledLanDownloads();
  NodeServer server(kAes, Certificate());
  // Like the origin, never the limit of what a client can reach.
  server.Spread(4);
  if (chosen("connections")) measureConnectionRate(server.Node());
  if (chosen("memory open")) measureOpenConnections(server.Node(), descriptors);
  if (chosen("tun")) measureTun();
}

}  // namespace
}  // namespace fenwa::bench

int main(int count, char** arguments) {
  const std::string_view role = count == 3 ? arguments[1] : "";
  if (role == "origin") {
    fenwa::bench::RunOrigin(arguments[2], fenwa::bench::kOriginPort);
  } else if (role == "narrow-origin") {
    fenwa::bench::RunOrigin(arguments[2], fenwa::bench::kOriginPort, fenwa::bench::kNarrowSendBuffer);
  } else if (role == "proxy") {
    fenwa::bench::RunProxy(arguments[2]);
  } else {
    fenwa::bench::measure();
  }
}
