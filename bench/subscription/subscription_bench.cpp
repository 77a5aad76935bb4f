// What a large subscription costs, against what the YAML library alone takes to load it.

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include "core/sub/parse.h"
#include "core/subrepo/shelf.h"
#include "support/environment.h"
#include "support/figure.h"

namespace fenwa::bench {
namespace {

constexpr int kNodes = 1'000;
constexpr int kRules = 20'000;
constexpr int kRuns = 9;

std::string subscription() {
  std::string text = "proxies:\n";
  for (int i = 0; i < kNodes; ++i) {
    text += fmt::format(
        "  - {{ name: 'Node {0} 专线', type: trojan, server: n{0}.example.test, port: 443, password: "
        "secret-{0}, "
        "sni: cdn.example.test, network: ws, ws-opts: {{ path: /ws, headers: {{ Host: cdn.example.test }} }} "
        "}}\n",
        i);
  }
  text += "proxy-groups:\n  - { name: Proxy, type: select, proxies: ['Node 0 专线'] }\nrules:\n";
  for (int i = 0; i < kRules; ++i) {
    text += i % 4 == 0 ? fmt::format("  - IP-CIDR,10.{}.{}.0/24,DIRECT,no-resolve\n", i / 256, i % 256)
                       : fmt::format("  - DOMAIN-SUFFIX,site{}.example.test,Proxy\n", i);
  }
  return text;
}

void expectWhole(subrepo::Shelf& shelf) {
  const auto profile = shelf.Profile().value();
  if (profile->Nodes.size() != kNodes || profile->Rules.List.size() != kRules)
    throw std::runtime_error("the profile is not whole");
}

void run() {
  const std::string text = subscription();
  const testing::TempDir folder;
  store::Store store(folder.Path());
  subrepo::Shelf shelf(store);

  // In turns, so that a busy moment weighs on both alike.
  std::vector<double> library, update;
  for (int i = 0; i < kRuns; ++i) {
    library.push_back(TimeMillis([&] { YAML::Load(text); }));
    update.push_back(
        TimeMillis([&] { shelf.Put(shelf.Generation(), sub::Parse(text).value().Profile, {}).value(); }));
  }
  const double load = Median(library);
  ReportAtMost("subscription of 1,000 nodes and 20,000 rules, parsed and stored", Median(update) / load, 1.5,
               "× YAML load", fmt::format("{:.0f} ms / {:.0f} ms", Median(update), load));

  const double afterRestart = MedianMillis(kRuns, [&] {
    subrepo::Shelf fresh(store);
    expectWhole(fresh);
  });
  const double later = MedianMillis(kRuns, [&] { expectWhole(shelf); });
  ReportAtMost("the same, first read after a restart", afterRestart / load, 1, "× YAML load",
               fmt::format("{:.0f} ms; later reads {:.4f} ms", afterRestart, later));
}

}  // namespace
}  // namespace fenwa::bench

int main() { fenwa::bench::run(); }
