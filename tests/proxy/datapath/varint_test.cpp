#include <gtest/gtest.h>

#include "proxy/transport/quic/quic.h"

namespace fenwa::proxy {
namespace {

TEST(QuicVarint, RefusesWhatItsLongestFormCannotHold) {
  constexpr uint64_t kLimit = uint64_t{1} << 62;
  for (const auto& [value, fits] : {std::pair{kLimit - 1, true}, {kLimit, false}, {UINT64_MAX, false}}) {
    std::string wire = "head";
    EXPECT_EQ(AppendVarint(wire, value), fits) << value;
    if (fits) {
      EXPECT_EQ(ReadVarint(std::string_view(wire).substr(4)), std::pair(value, size_t{8}));
    } else {
      EXPECT_EQ(wire, "head");
    }
  }
}

}  // namespace
}  // namespace fenwa::proxy
