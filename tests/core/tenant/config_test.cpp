#include "core/tenant/config.h"

#include "base/file.h"
#include "support/environment.h"
#include "support/expect.h"

namespace fenwa::tenant {
namespace {

using testing::Must;

// A later member replaces an earlier one of the same name.
Result<Config> parseWith(const std::string& members) {
  return Parse(R"({"tenant_id":"t","app_name":"T","api_domains":["https://a.test/"],)" + members + "}");
}

TEST(TenantConfig, NormalisesAndFallsBackToDefaults) {
  const Config config = Must(parseWith(
      R"("api_path":"api/v2/","panel_type":"XBoard","latency_timeout_ms":499,"latency_divisor":-1,"public_dns":[])"));
  EXPECT_EQ(config.APIDomains[0] + config.APIPath, "https://a.test/api/v2");
  EXPECT_TRUE(config.IsXboard());
  EXPECT_EQ(config.LatencyTimeout(), 5s);
  EXPECT_EQ(config.LatencyDivisor, 1);
  EXPECT_TRUE(config.PublicDNS.empty());
  EXPECT_FALSE(config.PublicDoH.empty());
}

TEST(TenantConfig, AnInvalidSettingIsNamed) {
  const std::pair<std::string, std::string> cases[] = {
      {"tenant_id", R"("../x")"},
      {"tenant_id", "null"},
      {"app_name", R"(" ")"},
      {"api_domains", R"(["a.test"])"},
      {"api_domains", "[]"},
      {"version_code", R"("7")"},
      {"public_dns", R"(["dns.test"])"},
      {"api_pins", R"(["c2hvcnQ="])"},
      {"update_team_id", R"("abcde12345")"},
      {"update_team_id", R"("ABCDE1234")"},
  };
  for (const auto& [key, value] : cases) {
    const auto error = testing::ErrorOf(parseWith('"' + key + "\":" + value));
    EXPECT_TRUE(error.starts_with("tenant settings: " + key + ": ")) << error;
  }
}

TEST(TenantConfig, TheDemoTenantIsValid) {
  const Config demo = Must(Parse(Must(ReadFile(testing::SourceDir() / "tenants/demo/tenant.windows.json"))));
  EXPECT_EQ(demo.UpdateTeamID.size(), 10);
}

}  // namespace
}  // namespace fenwa::tenant
