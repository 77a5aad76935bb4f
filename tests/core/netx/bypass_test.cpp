#include <atomic>

#include <fmt/format.h>

#include "support/network.h"
#include "support/sandbox/network_rig.h"

namespace fenwa::netx {
namespace {

using namespace testing;

// The provider lies behind the gateway of "en0", and "utun9" is a tunnel that swallows all it is given.
TEST(Bypass, ReachesTheProviderPastAnotherProgramsTunnel) {
  SKIP_UNLESS(EnterPrivateNetwork());
  const ChildProcess outside({"unshare", "--net", "sh", "-c", "echo ready; exec sleep 600"});
  ASSERT_TRUE(Eventually([&] { return outside.Output().contains("ready"); }));
  const std::string pid = std::to_string(outside.Pid());
  const auto shell = [](const std::string& script) { RunToEnd({"sh", "-ec", script}); };
  shell(fmt::format(R"(
      ip link add en0 type veth peer name wan netns {0}
      ip address add 10.9.0.2/24 dev en0; ip link set en0 up
      nsenter -t {0} -n sh -ec 'ip address add 10.9.0.1/24 dev wan; ip link set wan up
                                ip address add 192.0.2.10/32 dev lo; ip link set lo up'
      ip route add default via 10.9.0.1
      ip tuntap add utun9 mode tun; ip address add 10.8.0.1/24 dev utun9; ip link set utun9 up)",
                    pid));

  NetworkRig rig({.Address = "192.0.2.10", .Launcher = {"nsenter", "-t", pid, "-n"}});
  std::atomic<int> changes = 0;
  std::atomic<bool> ours = false;
  const Registration counting = rig.stack.OnBypassChange([&] { ++changes; });
  const Registration owning = rig.stack.SetOurTunnel([&] { return ours.load(); });
  EXPECT_EQ(rig.stack.Bypassing(), std::nullopt);

  shell("ip route add 128.0.0.0/1 dev utun9");
  rig.clock.Tick(15s);
  ASSERT_TRUE(Eventually([&] { return changes == 1; }));
  EXPECT_EQ(rig.stack.Bypassing(), "en0");
  EXPECT_EQ(rig.stack.BypassReport(), "en0");
  EXPECT_TRUE(rig.stack.Do(rig.ctx, {.URL = rig.info.SecureSiteUrl}));
  EXPECT_TRUE(rig.stack.DialDirect(rig.ctx.WithTimeout(30s), *IP::Parse("192.0.2.10"), rig.info.SitePort));

  ours = true;
  rig.stack.ResetDNS();
  ASSERT_TRUE(Eventually([&] { return changes == 2; }));
  EXPECT_FALSE(rig.stack.Do(rig.ctx, {.URL = rig.info.PanelUrls[0], .Timeout = 500ms}))
      << "our own tunnel was bypassed";

  ours = false;
  shell("ip route delete default");
  rig.stack.ResetBypass();
  EXPECT_EQ(rig.stack.BypassReport(), "- r utun9");
}

}  // namespace
}  // namespace fenwa::netx
