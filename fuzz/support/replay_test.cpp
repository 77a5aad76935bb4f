#include <iostream>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "fuzz/support/target.h"
#include "support/environment.h"
#include "support/expect.h"
#include "support/network.h"

namespace fenwa::fuzz {
namespace {

std::vector<std::string> targetNames() {
  std::vector<std::string> names;
  for (const auto& [name, target] : Targets()) names.push_back(name);
  return names;
}

using FuzzTarget = ::testing::TestWithParam<std::string>;

TEST_P(FuzzTarget, SurvivesItsSeeds) {
  // Fuzzed input may ask the core to connect or the panel client to go anywhere: where it can, it stays in a
  // network of its own.
  (void)testing::EnterPrivateNetwork();
  const auto folder = testing::SourceDir() / "fuzz/seeds" / GetParam();
  ASSERT_FALSE(std::filesystem::is_empty(folder));
  for (const auto& seed : std::filesystem::directory_iterator(folder)) {
    std::cerr << seed.path() << '\n';  // The last one named is the one that crashed.
    const std::string text = testing::Must(ReadFile(seed));
    // Without a string's spare room, so that a sanitizer sees a read past the end.
    const std::vector<char> bytes(text.begin(), text.end());
    Targets().at(GetParam())({bytes.data(), bytes.size()});
  }
}

INSTANTIATE_TEST_SUITE_P(Replay, FuzzTarget, ::testing::ValuesIn(targetNames()),
                         [](const auto& instance) { return instance.param; });

}  // namespace
}  // namespace fenwa::fuzz
