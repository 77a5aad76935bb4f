#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "support/core/core_process.h"
#include "support/expect.h"
#include "support/network.h"
#include "support/uplink.h"

namespace fenwa::testing {

// The real core on a computer of its own, whose internet is the sandbox.
class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS(EnterPrivateNetwork());
    uplink_.emplace();
    sandbox_.emplace(
        SandboxOptions{.RunNodes = true, .Address = Uplink::kIpv4, .Launcher = uplink_->Beyond()});
  }

  const SandboxProxy& node(size_t index = 0) const { return sandbox_->Info().Nodes.at(index); }
  std::string connectBody(bool tun, const char* mode = "rule") const {
    return json::Serialize(json::Object{{"node", node().Name}, {"mode", mode}, {"tun", tun}});
  }
  static bool curl(std::vector<std::string> arguments, const ChildOptions& options = {}) {
    arguments.insert(arguments.begin(), {"curl", "-fsS", "--max-time", "30"});
    return ChildProcess(arguments, options).Wait() == 0;
  }

  std::optional<Uplink> uplink_;
  std::optional<Sandbox> sandbox_;
  std::optional<CoreProcess> core_;
};

}  // namespace fenwa::testing
