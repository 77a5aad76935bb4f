/*
 * Kills the core at successive points while it changes the system's proxy and DNS settings, and
 * checks that the user's own settings return each time. The test first kills it during connect,
 * then during disconnect, one change later in each round. A round that is answered before the
 * fault stops it ends the series, so the number of steps follows from the core itself.
 */
#include <future>

#include "system_test.h"

namespace fenwa::testing {
namespace {

using platform::standin::State;

struct Scenario {
  bool Service;
  bool Tun;
};

class KilledCore : public SystemTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  // A proxy that is off may keep any address.
  std::string settingsInForce() const {
    auto services = core_->System().Read().Services;
    for (auto& service : services) {
      for (auto* proxy : {&service.Web, &service.SecureWeb, &service.Socks}) {
        if (!proxy->On) *proxy = {};
      }
    }
    return json::Encode(services);
  }

  // Makes the call, and kills the core when it has made `changes` changes to the system, or has answered.
  // False in the second case.
  bool killAfter(int changes, protocol::Route route, const std::string& body = {}) {
    Must(core_->System().Edit([&](State& state) {
      state.Faults = {{.Match = "networksetup -set", .Hang = true, .Skip = changes}};
    }));
    // The call blocks while the core hangs, so it runs on a thread of its own; `reply.get()` below
    // collects it after the kill.
    auto reply = std::async(std::launch::async, [&] { return core_->Call(route, body); });
    const auto answered = [&] { return reply.wait_for(0s) == std::future_status::ready; };
    // Without `answered`, the last round, where no change is left to hang, would wait in vain.
    EXPECT_TRUE(Eventually([&] { return answered() || core_->System().Read().Faults.at(0).Hits > 0; }));
    core_->Kill();
    // Cleared before the caller restarts the core, whose own changes would otherwise meet the
    // fault.
    Must(core_->System().Edit([](State& state) { state.Faults.clear(); }));
    return reply.get().Status != 200;
  }
};

TEST_P(KilledCore, TheUsersSettingsComeBackWhateverTheStep) {
  const auto [service, tun] = GetParam();
  core_.emplace(*sandbox_, CoreOptions{.Service = service});
  core_->SignIn();
  const ChildProcess otherProxy({"python3", "-m", "http.server", "--bind", "127.0.0.1", "7890"});
  ASSERT_TRUE(Eventually([] { return Listening(7890); }));
  Must(core_->System().Edit([](State& state) {
    state.Services[0].Web = {true, "proxy.corp.example", 8080};
    state.Services[0].Socks = {true, "127.0.0.1", 7890};
    state.Services[0].Dns = {"10.0.0.53"};
    state.Services[1].PacOn = state.Services[1].Discovery = true;
    state.Services[1].PacUrl = "http://pac.corp.example/proxy.pac";
  }));
  const std::string original = settingsInForce();

  for (const bool restoring : {false, true}) {
    int step = 0;
    for (bool cutShort = true; cutShort; ++step) {
      if (restoring) {
        core_->Must(protocol::kConnect, connectBody(tun));
        // Proves that there is something to restore, or the check below would pass for nothing.
        ASSERT_NE(settingsInForce(), original);
      }
      cutShort = restoring ? killAfter(step, protocol::kDisconnect)
                           : killAfter(step, protocol::kConnect, connectBody(tun));
      core_->Start();
      // In the other scenarios the start alone must bring the settings back.
      if (!service && !tun) core_->Must(protocol::kDisconnect);
      ASSERT_EQ(settingsInForce(), original) << (restoring ? "restoring" : "applying") << ", step " << step;
    }
    // With 8 changes, steps 0 to 7 are cut short, step 8 completes, and the loop leaves 9.
    EXPECT_GT(step, tun ? 3 : 8);
  }
}

INSTANTIATE_TEST_SUITE_P(, KilledCore,
                         ::testing::Values(Scenario{true, false}, Scenario{true, true},
                                           Scenario{false, false}, Scenario{false, true}),
                         [](const auto& info) {
                           // Scenario{false, true} becomes "PerUserDns".
                           return std::string(info.param.Service ? "Service" : "PerUser") +
                                  (info.param.Tun ? "Dns" : "Proxy");
                         });

}  // namespace
}  // namespace fenwa::testing
