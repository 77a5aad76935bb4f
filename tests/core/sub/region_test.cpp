#include "core/sub/region.h"

#include <gtest/gtest.h>

namespace fenwa::sub {
namespace {

TEST(Region, IsReadFromANodesName) {
  const std::pair<const char*, const char*> cases[] = {
      {"🇯🇵 香港中转", "JP"}, {"🇨🇳 台湾 01", "TW"}, {"🇨🇳 01", "CN"},           {"中国香港 IPLC", "HK"},
      {"印度尼西亚", "ID"},  {"印度 01", "IN"},    {"Los Angeles 2", "US"},   {"HK01", "HK"},
      {"CN2 GIA US", "US"},  {"RUSSIA-1", "RU"},   {"Plus line in test", ""}, {"剩余流量：50 GB", ""},
      {"\xF0\x9F\x87", ""},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(RegionOfNode(name), code) << name;
}

TEST(Region, IsFoundByCodeNameOrAlias) {
  for (const char* text : {" hk ", "香港", "Hong Kong"}) EXPECT_EQ(RegionCode(text), "HK") << text;
  for (const char* text : {"", "香港 01"}) EXPECT_EQ(RegionCode(text), "") << text;
  EXPECT_EQ(RegionName("HK"), "香港");
  EXPECT_EQ(RegionName("AQ"), "AQ");
}

}  // namespace
}  // namespace fenwa::sub
