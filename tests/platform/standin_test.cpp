#include "platform/standin/standin.h"

#include <gmock/gmock.h>

#include "base/tasks.h"
#include "support/environment.h"
#include "support/expect.h"

namespace fenwa::platform::standin {
namespace {

using namespace fenwa::testing;

class StandInTest : public ::testing::Test {
 protected:
  // Each run has a stand-in of its own, as each process would.
  Output setup(std::vector<std::string> arguments, const Context& ctx = {}) {
    return StandIn(folder_ / "state").Run(ctx, {kNetworksetup, std::move(arguments)});
  }

  TempDir folder_;
  StateFile file_{folder_ / "state"};
};

TEST_F(StandInTest, SettingsPersistAndBadOnesChangeNothing) {
  // The first command must succeed even though the file it finds cannot be parsed.
  folder_.Write("state", "{damaged");
  EXPECT_TRUE(setup({"-setsecurewebproxy", "Wi-Fi", "127.0.0.1", "17890"}).Status);
  EXPECT_TRUE(setup({"-setdnsservers", "Ethernet", "10.0.0.1", "10.0.0.2"}).Status);
  EXPECT_FALSE(setup({"-setdnsservers", "Ethernet", "nonsense"}).Status);
  EXPECT_FALSE(setup({"-setwebproxy", "Modem", "127.0.0.1", "1"}).Status);

  EXPECT_EQ(setup({"-getsecurewebproxy", "Wi-Fi"}).Out,
            "Enabled: Yes\nServer: 127.0.0.1\nPort: 17890\nAuthenticated Proxy Enabled: 0\n");
  EXPECT_THAT(setup({"-getwebproxy", "Wi-Fi"}).Out,
              ::testing::StartsWith("Enabled: No\nServer: \nPort: 0\n"));
  EXPECT_EQ(setup({"-getdnsservers", "Ethernet"}).Out, "10.0.0.1\n10.0.0.2\n");
  EXPECT_TRUE(setup({"-setdnsservers", "Ethernet", "Empty"}).Status);
  EXPECT_EQ(setup({"-getdnsservers", "Ethernet"}).Out, "There aren't any DNS Servers set on Ethernet.\n");
}

TEST_F(StandInTest, FaultsStrikeTheChosenCommandsWhichThenChangeNothing) {
  Must(file_.Edit([](State& state) {
    // Skip = 1 lets one matching command through: the proxy "a" is stored, then "b" fails and
    // leaves "a" in place.
    state.Faults = {{.Match = "-setweb", .Skip = 1}, {.Match = "-setdns", .Hang = true}};
  }));
  EXPECT_TRUE(setup({"-setwebproxy", "Wi-Fi", "a", "1"}).Status);
  EXPECT_EQ(ErrorOf(setup({"-setwebproxy", "Wi-Fi", "b", "2"}).Status), "exit status 1");

  Tasks tasks;
  tasks.Go([&](const Context& ctx) {
    EXPECT_EQ(ErrorOf(setup({"-setdnsservers", "Wi-Fi", "10.0.0.1"}, ctx).Status), "context canceled");
  });
  // A hit shows that the command is already hanging, so Stop cancels it midway; the query before
  // that must be answered meanwhile.
  ASSERT_TRUE(Eventually([&] { return file_.Read().Faults[1].Hits == 1; }));
  EXPECT_THAT(setup({"-getwebproxy", "Wi-Fi"}).Out, ::testing::HasSubstr("Server: a\n"));
  tasks.Stop();
  EXPECT_TRUE(file_.Read().Services[0].Dns.empty());
  // Index 2 follows the two -setwebproxy commands, so the failed and the hung command are recorded
  // as well.
  EXPECT_EQ(file_.Read().Commands.at(2), "networksetup -setdnsservers Wi-Fi 10.0.0.1");
}

TEST_F(StandInTest, ConcurrentCommandsLoseNothing) {
  Tasks tasks;
  // Were two commands to read the file before either wrote it, one record would vanish and the
  // count fall below 40.
  for (int i = 0; i < 40; ++i) tasks.Go([&](const Context&) { setup({"-listallnetworkservices"}); });
  tasks.Wait();
  EXPECT_EQ(file_.Read().Commands.size(), 40U);
}

}  // namespace
}  // namespace fenwa::platform::standin
