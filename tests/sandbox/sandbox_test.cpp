// The sandbox as an independent client sees it, so that a failure elsewhere can be blamed on our own code.
#include "support/sandbox/sandbox.h"

#include <fmt/format.h>

#include "support/expect.h"

namespace fenwa::testing {
namespace {

constexpr int kCurlCannotConnect = 7;
constexpr int kCurlPartialFile = 18;

std::vector<std::string> curl(const Sandbox& sandbox, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"env", "-i", "curl", "-sS", "--cacert", sandbox.Info().CaFile});
  return arguments;
}

TEST(Sandbox, CarriesTrafficThroughARealServerThatCanGoDownAlone) {
  Sandbox sandbox({.RunNodes = true});
  const auto& exit = sandbox.Info().Exits.front();
  const auto echo =
      curl(sandbox,
           {"-x", fmt::format("socks5h://{}:{}@{}:{}", exit.Username, exit.Password, exit.Server, exit.Port),
            "-d", "hello", sandbox.Info().SecureSiteUrl + "/echo"});
  EXPECT_EQ(RunToEnd(echo), "hello");
  EXPECT_EQ(sandbox.Connections(exit.Name), 1);

  sandbox.Stop(exit.Name);
  EXPECT_EQ(ChildProcess(echo).Wait(), kCurlCannotConnect);
  sandbox.Start(exit.Name);
  EXPECT_EQ(RunToEnd(echo), "hello");
  EXPECT_EQ(sandbox.Received("/echo").size(), 2);
}

TEST(Sandbox, MisbehavesOnRequest) {
  Sandbox sandbox;
  const std::string path = "passport/auth/login";
  const auto login =
      curl(sandbox, {"-d", "email=" + sandbox.Info().Email, "-d", "password=" + sandbox.Info().Password,
                     sandbox.Info().PanelUrls.front() + "/api/v1/" + path});

  sandbox.Inject({.Path = "passport/*", .Times = 1, .Status = 502, .Body = "Bad Gateway"});
  EXPECT_EQ(RunToEnd(login), "Bad Gateway");
  EXPECT_EQ(sandbox.Get("user/tokens"), "[]");

  sandbox.Inject({.Path = path, .Times = 1, .Lose = true});
  EXPECT_NE(ChildProcess(login).Wait(), 0);
  EXPECT_NE(sandbox.Get("user/tokens"), "[]");

  sandbox.Inject({.Path = path, .Times = 1, .Cut = true});
  EXPECT_EQ(ChildProcess(login).Wait(), kCurlPartialFile);

  sandbox.Inject({.Path = path, .Hold = true});
  ChildProcess held(login);
  ASSERT_TRUE(sandbox.AwaitReceived(path, 4));
  EXPECT_TRUE(held.Running());
  sandbox.Lift();
  EXPECT_EQ(held.Wait(), 0);
  EXPECT_TRUE(held.Output().contains("auth_data"));
  EXPECT_EQ(sandbox.Received(path).back().Params["email"], sandbox.Info().Email);
}

}  // namespace
}  // namespace fenwa::testing
