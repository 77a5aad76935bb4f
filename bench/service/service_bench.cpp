#include <fmt/format.h>

#include "support/core/core_process.h"
#include "support/expect.h"
#include "support/figure.h"

namespace fenwa::bench {
namespace {

using namespace fenwa::testing;

constexpr const char* kNginxSettings = R"(
daemon off;
master_process off;
pid {0}/nginx.pid;
events {{}}
http {{
  access_log off;
  client_body_temp_path {0};
  fastcgi_temp_path {0};
  proxy_temp_path {0};
  scgi_temp_path {0};
  uwsgi_temp_path {0};
  server {{ listen unix:{0}/nginx.sock; root {0}; }}
}})";

void helloAfterStart() {
  CoreProcess core({.Started = false});
  std::vector<double> samples;
  for (int run = 0; run < 15; ++run) {
    samples.push_back(TimeMillis([&] {
      ChildProcess& process = core.Launch();
      while (core.Call(protocol::kHello).Status != 200) {
        if (!process.Running()) throw std::runtime_error(process.Output());
      }
    }));
    core.Stop();
  }
  ReportAtMost("hello answered after start", Median(samples), 50, "ms");
}

void statusRoundTrip() {
  const CoreProcess core;
  const TempDir folder;
  folder.Write("v1/status", core.Must(protocol::kStatus).Body);
  const auto settings = folder.Write("nginx.conf", fmt::format(kNginxSettings, folder.Path().native()));
  const ChildProcess server({PeerProgram("nginx"), "-e", "stderr", "-c", settings});
  const ControlClient nginx{.Socket = folder / "nginx.sock"};
  if (!Eventually([&] { return nginx.Call(protocol::kStatus).Status == 200; }))
    throw std::runtime_error(server.Output());

  // In turns, so that whatever else the machine does strikes both alike.
  std::vector<double> ours;
  std::vector<double> theirs;
  for (int round = 0; round < 50; ++round) {
    ours.push_back(MedianMillis(200, [&] { core.Must(protocol::kStatus); }));
    theirs.push_back(MedianMillis(200, [&] { nginx.Must(protocol::kStatus); }));
  }
  ReportAtMost("status round trip", Median(ours) / Median(theirs), 2, "× nginx",
               fmt::format("{:.0f} µs against {:.0f} µs", Median(ours) * 1000, Median(theirs) * 1000));
}

}  // namespace
}  // namespace fenwa::bench

int main() {
  fenwa::bench::helloAfterStart();
  fenwa::bench::statusRoundTrip();
}
