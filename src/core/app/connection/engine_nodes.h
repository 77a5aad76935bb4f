#pragma once

#include "core/app/machine.h"
#include "core/app/nodes/node_control.h"
#include "core/engine/engine.h"

namespace fenwa::app {

// The nodes of one user's real engine.
class EngineNodes final : public NodeControl {
 public:
  EngineNodes(Machine& machine, const store::Store& store, engine::Engine& engine, corelog::Log& log)
      : machine_(machine), store_(store), engine_(engine), log_(log) {}

  bool Running() const override { return engine_.Running(); }
  int64_t TrafficTotal() const override;
  std::string Current(const std::string& group) const override;
  bool Select(const std::string& group, const std::string& tag) override;
  bool Probe(const Context& ctx, const std::string& tag) override {
    return testRunning(ctx, tag).has_value();
  }
  UrlTest OpenTests(const std::vector<sub::Node>& nodes, const sub::Profile& profile,
                    std::string_view cacheFile) override;

 private:
  Result<uint16_t> testRunning(const Context& ctx, const std::string& tag) const;
  Result<uint16_t> test(const Context& ctx, const std::optional<engine::Outbound>& node) const;

  Machine& machine_;
  const store::Store& store_;
  engine::Engine& engine_;
  corelog::Log& log_;
};

}  // namespace fenwa::app
