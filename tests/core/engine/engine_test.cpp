#include <sys/socket.h>

#include <gmock/gmock.h>

#include "base/file.h"
#include "core/config/tags.h"
#include "rig.h"
#include "support/expect.h"
#include "support/network.h"

namespace fenwa::testing {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

Context patience() { return Context().WithTimeout(60s); }

TEST(Engine, OnlyOneRunsInAProcess) {
  Rig rig;
  engine::Engine other(rig.Claim, rig.Hello, rig.Log);
  rig.Start();
  rig.Start();
  EXPECT_EQ(rig.RouteOf(rig.World.Info().SiteUrl), "HK");
  EXPECT_GT(rig.Engine.Traffic().Down, 0);
  EXPECT_EQ(ErrorOf(other.Start(rig.Document())), engine::kBusy);
  other.Stop();
  EXPECT_TRUE(other.OtherActive());
  EXPECT_FALSE(rig.Engine.OtherActive());

  const auto kept = rig.Engine.Outbound("HK").value();
  rig.Engine.Stop();
  EXPECT_EQ(rig.Engine.Status().State, "stopped");
  EXPECT_FALSE(Listening(rig.Options.MixedPort));
  EXPECT_EQ(rig.Engine.Traffic().Down, 0);
  EXPECT_FALSE(rig.Engine.Outbound("HK"));
  EXPECT_FALSE(kept.UrlTest(patience(), rig.Options.URLTest));
  EXPECT_TRUE(other.Start(rig.Document()));
}

TEST(Engine, ABadDocumentChangesNothingAndAFailedStartStops) {
  Rig rig;
  rig.Start();
  auto bad = rig.Document();
  bad.Route.Final = "gone";
  EXPECT_THAT(ErrorOf(rig.Engine.Start(bad)), StartsWith("create service: "));
  EXPECT_TRUE(rig.Engine.Running());
  EXPECT_EQ(rig.RouteOf(rig.World.Info().SiteUrl), "HK");

  rig.Options.LanPort = rig.World.Info().SitePort;
  EXPECT_THAT(ErrorOf(rig.Engine.Start(rig.Document())),
              AllOf(StartsWith("start service: "), HasSubstr("lan-in")));
  EXPECT_EQ(rig.Engine.Status().State, "stopped");
  EXPECT_THAT(rig.Engine.Status().LastError, HasSubstr("lan-in"));
  EXPECT_FALSE(Listening(rig.Options.MixedPort));
  EXPECT_FALSE(engine::Engine(rig.Claim, rig.Hello, rig.Log).OtherActive());
}

TEST(Engine, SwitchesInPlaceWhenOnlyTheModeDiffers) {
  Rig rig;
  const std::string site = rig.World.Info().SiteUrl;
  rig.Options.CustomRules = {{"1", "DOMAIN", "www.example.test", "direct"}};
  EXPECT_FALSE(rig.Engine.SwitchMode(rig.Document(), "global"));
  rig.Start();
  EXPECT_EQ(rig.RouteOf(site), "direct");
  EXPECT_FALSE(rig.Engine.SwitchMode(rig.Document(), "Rule"));

  rig.World.Inject({.Path = "/terms", .Hold = true});
  std::jthread held([&] { EXPECT_EQ(rig.Fetch(site + "/terms"), "000"); });
  ASSERT_TRUE(rig.World.AwaitReceived("/terms"));

  rig.Options.Mode = "global";
  rig.Options.Debug = true;
  EXPECT_FALSE(rig.Engine.SwitchMode(rig.Document(), "global"));
  rig.Options.Debug = false;
  rig.Options.AutoPick = "CA";
  EXPECT_TRUE(rig.Engine.SwitchMode(rig.Document(), "global"));
  EXPECT_TRUE(Eventually([&] { return rig.Engine.Connections().Open.empty(); }));
  EXPECT_EQ(rig.RouteOf(site), "HK");
}

TEST(Engine, TheCoresOwnRequestsFollowTheSelector) {
  Rig rig;
  rig.Start();
  const auto selector = rig.Engine.Outbound(config::kProxy).value();
  EXPECT_FALSE(selector.Select("gone"));
  EXPECT_TRUE(selector.Select("TLS"));
  EXPECT_EQ(selector.Current(), "TLS");

  const HostPort echo{"www.example.test", static_cast<uint16_t>(rig.World.Info().EchoPort)};
  const UniqueFd socket = Must(rig.Engine.Outbound(config::kProxyDomain)->Dial(patience(), echo));
  Must(WriteAll(socket.Get(), "ping"));
  std::string answer(4, 0);
  ::recv(socket.Get(), answer.data(), answer.size(), MSG_WAITALL);
  EXPECT_EQ(answer, "ping");
  EXPECT_TRUE(rig.Lookups("www.example.test").empty());
  EXPECT_THAT(rig.Hello.Status(), StartsWith("H：C"));
}

TEST(Engine, ATemporaryInstanceMeasuresWithoutThePortOrTheClaim) {
  Rig rig;
  rig.Start();
  rig.Options.TestOnly = true;
  rig.Options.AutoSelector = false;
  const engine::Engine other(rig.Claim, rig.Hello, rig.Log);
  std::optional<engine::Outbound> node;
  {
    const auto temporary = Must(other.Temporary(rig.Document()));
    node = temporary.Outbound("CA");
    EXPECT_GT(Must(node.value().UrlTest(patience(), rig.Options.URLTest)), 0);
  }
  EXPECT_FALSE(node->UrlTest(patience(), rig.Options.URLTest));
}

}  // namespace
}  // namespace fenwa::testing
