#include "core/app/connection/engine_nodes.h"

#include "core/app/connection/engine_options.h"

namespace fenwa::app {
namespace {

struct TestEngine {
  TestEngine(engine::TemporaryInstance instance, Debounce& releaseMemory)
      : Instance(std::move(instance)), ReleaseMemory(releaseMemory) {}
  ~TestEngine() { ReleaseMemory.Trigger(); }

  engine::TemporaryInstance Instance;
  Debounce& ReleaseMemory;
};

}  // namespace

int64_t EngineNodes::TrafficTotal() const {
  const auto traffic = engine_.Traffic();
  return traffic.Up + traffic.Down;
}

std::string EngineNodes::Current(const std::string& group) const {
  const auto outbound = engine_.Outbound(group);
  return outbound ? outbound->Current() : std::string();
}

bool EngineNodes::Select(const std::string& group, const std::string& tag) {
  const auto outbound = engine_.Outbound(group);
  return outbound && outbound->Select(tag);
}

UrlTest EngineNodes::OpenTests(const std::vector<sub::Node>& nodes, const sub::Profile& profile,
                               std::string_view cacheFile) {
  if (Running()) return [this](const Context& ctx, const std::string& tag) { return testRunning(ctx, tag); };

  auto options = BaseOptions(machine_.Tenant, store_, profile, cacheFile);
  if (!options) return {};
  options->Mode = config::kModeGlobal;
  options->TestOnly = true;
  options->BindInterface = machine_.Network.Bypassing().value_or("");
  ChooseDNS(machine_.Probes, profile, nodes, *options);
  auto document = config::Build(nodes, *options);
  if (!document) return {};
  auto started = engine_.Temporary(std::move(*document));
  if (!started) {
    log_.App("延迟测试失败：" + started.error().Message);
    return {};
  }

  const auto instance = std::make_shared<TestEngine>(std::move(*started), machine_.ReleaseMemory);
  return [this, instance](const Context& ctx, const std::string& tag) {
    return test(ctx, instance->Instance.Outbound(tag));
  };
}

Result<uint16_t> EngineNodes::testRunning(const Context& ctx, const std::string& tag) const {
  return test(ctx, engine_.Outbound(tag));
}

Result<uint16_t> EngineNodes::test(const Context& ctx, const std::optional<engine::Outbound>& node) const {
  if (!node) return Fail(kNoOutbound);
  return node->UrlTest(ctx.WithTimeout(machine_.Tenant.LatencyTimeout()), machine_.Tenant.LatencyURL);
}

}  // namespace fenwa::app
