/*
 * Measures a signed-in core connected through a sandbox node and reports its memory, wake-ups,
 * switch times, connect time and growth against fixed goals. One Rig owns the sandbox and the
 * core, and main hands it to three stages that share the core's state. The idle stage comes first,
 * while the core has connected just once; the last one reconnects it 220 times.
 */
#include <fmt/format.h>

#include "support/core/core_process.h"
#include "support/expect.h"
#include "support/figure.h"
#include "support/process.h"

namespace fenwa::bench {
namespace {

using namespace fenwa::testing;
namespace fs = std::filesystem;

// The sandbox's first node under 200 names.
std::string subscription(const SandboxInfo& info) {
  // There must be at least one node, as front() of an empty list is undefined. The entries share
  // its port and password and differ in name and host: entry 7 is "node 7" at n7.nodes.test.
  const SandboxProxy& node = info.Nodes.front();
  std::string text = fmt::format("dns:\n  enable: true\n  nameserver: ['{}']\nproxies:\n", info.Resolver);
  for (int i = 0; i < 200; ++i) {
    text += fmt::format(
        "  - {{name: node {0}, type: ss, server: n{0}.nodes.test, port: {1}, cipher: aes-128-gcm, password: "
        "'{2}'}}\n",
        i, node.Port, node.Password);
  }
  return text;
}

class Rig {
 public:
  // The subscription is in place before sign-in, because Connect then asks for "node 0", a name
  // that comes from it.
  Rig() {
    sandbox_.ReplaceSubscription(subscription(sandbox_.Info()));
    core_.SignIn();
    Connect();
    Settle();
  }

  const CoreProcess& Core() const { return core_; }
  // The mode goes into the JSON unescaped, so it must be a plain word.
  void Connect(const char* mode = "rule") const {
    core_.Must(protocol::kConnect, fmt::format(R"({{"node": "node 0", "mode": "{}", "tun": false}})", mode));
  }
  // Until the first tests of the nodes are over and freed memory has gone back to the system.
  void Settle() const {
    // "testing" must read exactly "false", while "auto_testing" passes with anything but "true".
    const auto quiet = [&] {
      const Reply nodes = core_.Must(protocol::kNodes);
      return nodes.At("testing") == "false" && nodes.At("auto_testing") != "true" &&
             nodes.At("auto_pick") != "(absent)";
    };
    if (!Eventually(quiet)) throw std::runtime_error("no node answered");
    std::this_thread::sleep_for(3s);
  }

  // The status file counts in KiB: 30720 gives 30 MiB.
  double MiB(std::string_view kind = "VmRSS") const { return StatusField(proc(), kind) / 1024; }
  // Under /proc, "task" has an entry for each thread and "fd" one for each open descriptor.
  double Count(const char* folder) const {
    return std::distance(fs::directory_iterator(proc() / folder), {});
  }
  double WakeUps() const {
    // The kernel counts switches by thread, so the process's figure is the sum over those alive
    // now.
    double total = 0;
    for (const auto& thread : fs::directory_iterator(proc() / "task"))
      total += StatusField(thread, "voluntary_ctxt_switches");
    return total;
  }

 private:
  fs::path proc() const { return ProcFolder(core_.Pid()); }

  // Declared before core_, which is built on it and, by reverse destruction, ends before it.
  Sandbox sandbox_{{.RunNodes = true}};
  CoreProcess core_{sandbox_};
};

void idle(const Rig& rig) {
  ReportAtMost("connected idle core, 200 nodes", rig.MiB(), 30, "MiB",
               fmt::format("{:.1f} MiB of it not mapped from files", rig.MiB("RssAnon")));
  const double before = rig.WakeUps();
  std::this_thread::sleep_for(1min);  // The period of the slowest timer.
  ReportAtMost("connected idle core's wake-ups", (rig.WakeUps() - before) / 60, 1, "per s");
}

void switches(const Rig& rig) {
  // Counted up before use, so the first call asks for node 1, not for node 0 that Connect chose,
  // and no call repeats the node in use.
  int turn = 0;
  const auto selectNode = [&] {
    rig.Core().Must(protocol::kSelect, fmt::format(R"({{"node": "node {}"}})", ++turn));
  };
  ReportAtMost("node switch, 200 nodes", MedianMillis(50, selectNode), 20, "ms");
  // Odd turns ask for "global" and even ones for "rule", so each call changes the mode.
  ReportAtMost("mode switch, 200 nodes",
               MedianMillis(50, [&] { rig.Connect(++turn % 2 ? "global" : "rule"); }), 20, "ms");
}

// The time that the last connect spent in the stand-in, whose commands all cost about the same.
double toolMillis(const CoreProcess& core) {
  const auto commands = core.System().Read().Commands;
  // Searched from the back, for the listing that began the last connect. With 10 commands and that
  // listing at index 6, the distance is 3 and the count 4; at 2 ms for an empty edit, the answer
  // is 8 ms.
  const auto first =
      std::ranges::find(commands.rbegin(), commands.rend(), "networksetup -listnetworkserviceorder");
  const double count = std::distance(commands.rbegin(), first) + 1;
  return count * MedianMillis(100, [&] { Must(core.System().Edit([](auto&) {})); });
}

void cycles(const Rig& rig) {
  std::vector<double> connects;
  const auto cycle = [&](int count) {
    while (count-- > 0) {
      rig.Core().Must(protocol::kDisconnect);
      connects.push_back(TimeMillis([&] { rig.Connect(); }));
    }
    rig.Settle();
    return std::tuple(rig.MiB(), rig.Count("task"), rig.Count("fd"));
  };
  // The first 20 connects let the core reach its working size, so that growth is counted over the
  // next 200 alone. The median below takes in all 220.
  const auto [memory, threads, descriptors] = cycle(20);
  const auto [memoryAfter, threadsAfter, descriptorsAfter] = cycle(200);
  // Read after the cycles, while the last connect's commands still end the log.
  const double tools = toolMillis(rig.Core());
  ReportAtMost("connect, 200 nodes", Median(connects) - tools, 100, "ms",
               fmt::format("beside {:.0f} ms in the system's tools", tools));
  const auto reportGrowth = [](std::string_view what, double before, double after, double goal,
                               std::string_view unit) {
    ReportAtMost(fmt::format("{} gained in 200 connects", what), after - before, goal, unit,
                 fmt::format("from {:.3g} to {:.3g}", before, after));
  };
  reportGrowth("memory", memory, memoryAfter, 1, "MiB");
  reportGrowth("threads", threads, threadsAfter, 0, "");
  reportGrowth("descriptors", descriptors, descriptorsAfter, 0, "");
}

}  // namespace
}  // namespace fenwa::bench

int main() {
  const fenwa::bench::Rig rig;
  fenwa::bench::idle(rig);
  fenwa::bench::switches(rig);
  fenwa::bench::cycles(rig);
}
