#include "core/assets/assets.h"

#include <algorithm>

#include "base/file.h"
#include "base/ip.h"
#include "base/tasks.h"
#include "base/text.h"
#include "support/environment.h"
#include "support/expect.h"

namespace fenwa::assets {
namespace {

using testing::Must;

TEST(Assets, InstallsRuleSetsOverDamagedOnes) {
  const testing::TempDir temp;
  temp.Write("rules/geoip-cn.rules", "damaged");
  const auto folder = Must(InstallRuleSets(temp / "rules"));

  const std::string ranges = Must(ReadFile(folder / "geoip-cn.rules"));
  const auto inChina = [&](std::string_view address) {
    return std::ranges::any_of(Split(ranges, "\n"), [&](std::string_view line) {
      const auto prefix = IPPrefix::Parse(line);
      return prefix && prefix->Contains(*IP::Parse(address));
    });
  };
  EXPECT_TRUE(inChina("114.114.114.114"));
  EXPECT_TRUE(inChina("2001:250::1"));
  EXPECT_FALSE(inChina("8.8.8.8"));
  EXPECT_TRUE(Must(ReadFile(folder / "geosite-cn.rules")).contains("\nbaidu.com\n"));

  EXPECT_FALSE(InstallRuleSets(temp.Write("a-file", "")));
}

TEST(Assets, SeveralThreadsCanInstallAtOnce) {
  const testing::TempDir temp;
  Tasks installers;
  for (int i = 0; i < 8; ++i) {
    installers.Go(
        [&](const Context&) { EXPECT_EQ(testing::ErrorOf(InstallRuleSets(temp / "rules")), "(no error)"); });
  }
  installers.Wait();
}

}  // namespace
}  // namespace fenwa::assets
