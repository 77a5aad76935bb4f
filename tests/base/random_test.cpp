#include <set>

#include <gtest/gtest.h>

#include "base/crypto.h"

namespace fenwa::crypto {
namespace {

TEST(RandomBetween, GivesEveryNumberOfTheRangeAndNoOther) {
  std::set<uint64_t> seen;
  for (int i = 0; i < 300; ++i) seen.insert(RandomBetween(5, 7));
  EXPECT_EQ(seen, (std::set<uint64_t>{5, 6, 7}));
  EXPECT_EQ(RandomBetween(9, 9), 9u);
  EXPECT_NE(RandomBetween(0, UINT64_MAX), RandomBetween(0, UINT64_MAX));
}

// Of three quarters of the numbers, a remainder would give the first third twice as often as the others.
TEST(RandomBetween, FavoursNoPartOfTheRange) {
  constexpr uint64_t kThird = uint64_t{1} << 62;
  constexpr int kDraws = 3000;
  int first = 0;
  for (int i = 0; i < kDraws; ++i) first += RandomBetween(0, 3 * kThird - 1) < kThird;
  // A third, give or take ten standard deviations; half with a remainder's bias.
  EXPECT_NEAR(first, kDraws / 3, 250);
}

}  // namespace
}  // namespace fenwa::crypto
