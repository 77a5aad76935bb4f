/*
 * Holds the desktop client against an empty Qt window in time to first paint and in memory, then
 * measures its CPU while hidden. run connects a core and passes its tenant and folder to the
 * programs by environment, together with a preloaded probe. The probe's words on standard output
 * are what awaitWord waits for, and so mark the ends of the timed parts.
 */
#include <fmt/format.h>

#include "support/core/core_process.h"
#include "support/figure.h"
#include "support/process.h"

namespace fenwa::bench {
namespace {

using namespace fenwa::testing;

// Looks every millisecond, which bounds the precision of the times. There is no deadline: only the
// word or the program's end stops the wait.
void awaitWord(ChildProcess& program, std::string_view word) {
  while (!program.Output().contains(word)) {
    if (!program.Running()) throw std::runtime_error("it ended: " + program.Output());
    std::this_thread::sleep_for(1ms);
  }
}

struct Cost {
  double FirstPaintMillis;
  double MiB;
};

// Launched in turn, so that both see the same load of a shared machine. One runs at a time, but for the last
// of each, whose memory is measured.
std::pair<Cost, Cost> measure(const std::string& first, const std::string& second,
                              const ChildOptions& options) {
  constexpr int kRuns = 9;
  const std::string* paths[2] = {&first, &second};
  std::vector<double> paints[2];
  std::optional<ChildProcess> programs[2];
  for (int run = 0; run < kRuns; ++run) {
    for (int which = 0; which < 2; ++which) {
      // In runs 0 to 7 both slots are emptied before each launch. In run 8 the second program
      // leaves the first one running, so both are alive when memory is read below.
      programs[which].reset();
      if (run < kRuns - 1 || which == 0) programs[1 - which].reset();
      // The process is started inside the timed part, so loading and linking count too.
      paints[which].push_back(TimeMillis(
          [&] { awaitWord(programs[which].emplace(std::vector{*paths[which]}, options), "painted"); }));
    }
  }
  std::this_thread::sleep_for(3s);  // The application goes on from its first frame to the home page.
  return {{Median(paints[0]), ResidentKiB(programs[0]->Pid()) / 1024},
          {Median(paints[1]), ResidentKiB(programs[1]->Pid()) / 1024}};
}

// The options are a copy, so the variable that hides the window stays out of the caller's.
double hiddenCorePercent(const std::string& path, ChildOptions options) {
  options.Environment["FENWA_PROBE_HIDE"] = "1";
  ChildProcess program({path}, options);
  awaitWord(program, "hidden");
  // Taken after "hidden", so start-up and first paint are left out. 0.15 s of CPU over the 30 s is
  // 0.5 %.
  const double before = CpuSeconds(program.Pid());
  std::this_thread::sleep_for(30s);
  return 100 * (CpuSeconds(program.Pid()) - before) / 30;
}

void run() {
  const Sandbox sandbox({.RunNodes = true});
  const CoreProcess core(sandbox);
  core.SignIn();
  core.Must(protocol::kConnect, fmt::format(R"({{"node": "{}", "mode": "rule", "tun": false}})",
                                            sandbox.Info().Nodes.front().Name));

  // One fresh folder serves all launches, so later ones find what the earlier ones wrote there.
  const TempDir home;
  ChildOptions options{.Environment = {{"FENWA_TENANT", core.TenantId()},
                                       {"TMPDIR", core.Folder()},
                                       {"LD_PRELOAD", FENWA_PROBE},
                                       {"QT_QPA_PLATFORM", "offscreen"}}};
  for (const char* folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
    options.Environment[folder] = home.Path();

  const std::string application = BuiltProgram("FenwaClient");
  const auto [empty, ours] = measure(FENWA_EMPTY_WINDOW, application, options);
  // 300 ms against 150 ms gives 2, which is the goal itself.
  ReportAtMost("desktop's first paint", ours.FirstPaintMillis / empty.FirstPaintMillis, 2,
               "× an empty window",
               fmt::format("{:.0f} ms against {:.0f} ms", ours.FirstPaintMillis, empty.FirstPaintMillis));
  ReportAtMost("desktop's memory on the home page", ours.MiB / empty.MiB, 2, "× an empty window",
               fmt::format("{:.1f} MiB against {:.1f} MiB", ours.MiB, empty.MiB));
  ReportAtMost("desktop connected and hidden", hiddenCorePercent(application, options), 0.5, "% of a core");
}

}  // namespace
}  // namespace fenwa::bench

int main() { fenwa::bench::run(); }
