#include "proxy/dns/fake_pool.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/environment.h"

namespace fenwa::proxy {
namespace {

std::string nameOf(const FakePool& pool, const IP& address) {
  const std::string* name = pool.NameOf(address);
  return name ? *name : "";
}

TEST(FakePool, AddressesOutliveAKillThatTearsTheFile) {
  const testing::TempDir folder;
  const IPPrefix range = *IPPrefix::Parse("198.18.0.0/15");
  FakePool killed(range, folder / "cache.db");
  const IP first = killed.AddressOf("a.test"), second = killed.AddressOf("b.test");
  EXPECT_NE(first, second);
  EXPECT_TRUE(range.Contains(first));
  std::ofstream(folder / "cache.db", std::ios::app) << "garbage\n10.0.0.1 outside.test\n"
                                                    << first.String() << " torn.te";

  FakePool next(range, folder / "cache.db");
  EXPECT_EQ(nameOf(next, first), "a.test");
  EXPECT_EQ(next.AddressOf("b.test"), second);
  EXPECT_EQ(nameOf(next, *IP::Parse("10.0.0.1")), "");
  next.AddressOf("c.test");
  EXPECT_EQ(nameOf(next, first), "a.test");
}

TEST(FakePool, AFullPoolForgetsTheOldestAndItsFileStaysSmall) {
  const testing::TempDir folder;
  const IPPrefix fourUsable = *IPPrefix::Parse("198.18.0.0/29");
  FakePool pool(fourUsable, folder / "cache.db");
  std::vector<IP> given;
  for (int i = 0; i < 1000; ++i) given.push_back(pool.AddressOf(std::to_string(i) + ".test"));
  EXPECT_LT(std::filesystem::file_size(folder / "cache.db"), 300);

  const FakePool next(fourUsable, folder / "cache.db");
  for (int i = 996; i < 1000; ++i) EXPECT_EQ(nameOf(next, given[i]), std::to_string(i) + ".test");
  EXPECT_EQ(nameOf(pool, given[995]), "999.test");
}

}  // namespace
}  // namespace fenwa::proxy
