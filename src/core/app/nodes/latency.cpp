#include "core/app/nodes/latency.h"

#include <algorithm>
#include <atomic>

#include "base/saturate.h"
#include "core/app/nodes/node_servers.h"
#include "core/corelog/hints.h"

namespace fenwa::app {
namespace {

constexpr size_t kPingsAtOnce = 16;

}  // namespace

Latency::Latency(const tenant::Config& tenant, ProfileSource profile, PingNetwork network, NodeControl& nodes,
                 AutoPick& autoPick, corelog::Log& log, Clock& clock)
    : tenant_(tenant),
      profile_(std::move(profile)),
      network_(std::move(network)),
      nodes_(nodes),
      autoPick_(autoPick),
      log_(log),
      clock_(clock) {}

bool Latency::Test() {
  const std::lock_guard lock(mutex_);
  if (view_.Testing) return false;
  view_.Testing = tasks_.Go([this](const Context& ctx) {
    if (const auto profile = profile_()) run(ctx, **profile);
    const std::lock_guard ending(mutex_);
    view_.Testing = false;
  });
  return view_.Testing;
}

Latency::View Latency::Get() const {
  const std::lock_guard lock(mutex_);
  return view_;
}

void Latency::run(const Context& ctx, const sub::Profile& profile) {
  MaskNodeServers(log_, profile.Nodes);
  std::vector<sub::Node> overTcp;
  std::vector<sub::Node> overUdp;
  for (sub::Node& node : RealNodes(profile))
    (node.Meta.UDPOnly ? overUdp : overTcp).push_back(std::move(node));
  std::unique_lock lock(mutex_);
  view_.Values.clear();
  lock.unlock();

  tasks_.Go([this](const Context& ctx) { autoPick_.Repick(ctx, "测速"); });
  Tasks beside(ctx);
  if (!overUdp.empty()) beside.Go([&](const Context& ctx) { urlTestAll(ctx, overUdp, profile); });
  pingAll(ctx, overTcp, profile);
  beside.Wait();

  lock.lock();
  const auto hints = std::exchange(hints_, {});
  lock.unlock();
  const auto tested = static_cast<int>(overTcp.size() + overUdp.size());
  if (!ctx.Done()) log_.AppAt(corelog::Level::Warn, corelog::LatencySummary(tested, hints));
}

void Latency::pingAll(const Context& ctx, const std::vector<sub::Node>& nodes, const sub::Profile& profile) {
  std::atomic<size_t> next = 0;
  Tasks workers(ctx);
  for (size_t i = 0; i < std::min(kPingsAtOnce, nodes.size()); ++i) {
    workers.Go([&](const Context& ctx) {
      for (size_t taken = next++; taken < nodes.size() && !ctx.Done(); taken = next++) {
        record(nodes[taken], TcpPing(ctx, clock_, network_, nodes[taken], profile, tenant_.LatencyTimeout()),
               "L2");
      }
    });
  }
  workers.Wait();
}

// A server that speaks only UDP accepts no connection to time.
void Latency::urlTestAll(const Context& ctx, const std::vector<sub::Node>& nodes,
                         const sub::Profile& profile) {
  const UrlTest test = nodes_.OpenTests(nodes, profile, "cache-test.db");
  if (!test) return;
  Tasks tests(ctx);
  for (const sub::Node& node : nodes) {
    tests.Go([&](const Context& ctx) {
      const auto took = test(ctx, node.Meta.Tag);
      // The engine could not make this node: there was nothing to measure, so no time-out to count.
      if (!took && took.error().Message == kNoOutbound) return record(node, {}, {});
      Measurement measured{.Millis = took.value_or(0)};
      if (!took)
        measured.Hint = corelog::NodeHint(node.Outbound.Type, took.error().Message, node.Outbound.Server);
      record(node, measured, "L2? " + corelog::Suffix(node.Outbound.Server));
    });
  }
  tests.Wait();
}

void Latency::record(const sub::Node& node, const Measurement& measured, const std::string& fallbackHint) {
  const bool inTime = measured.Millis > 0 && measured.Millis <= tenant_.LatencyTimeoutMs;
  const int64_t shown = SaturatingRound(static_cast<double>(measured.Millis) / tenant_.LatencyDivisor);
  const std::lock_guard lock(mutex_);
  view_.Values[node.Meta.Tag] = inTime ? std::max<int64_t>(shown, 1) : 0;
  const std::string& hint = measured.Hint.empty() ? fallbackHint : measured.Hint;
  if (!inTime && !hint.empty()) hints_.push_back(hint);
}

}  // namespace fenwa::app
