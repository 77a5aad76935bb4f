#include "core/app/relays/package_signature.h"

#include <gmock/gmock.h>

#include "platform/standin/standin.h"
#include "support/environment.h"
#include "support/expect.h"

namespace fenwa::app {
namespace {

using namespace ::testing;
using testing::Must;

constexpr std::string_view kTeam = "FENWADEMO1";
constexpr const char* kWrong = "安装包签名不对，已删除";
constexpr const char* kUnchecked = "无法检查安装包签名，已删除";

// Answers every command with one output.
struct Answering : platform::Tools {
  platform::Output Run(const Context&, const platform::Command&) override { return output; }
  platform::Output output;
};

std::string chain(std::string_view status, std::string_view leaf, std::string_view second) {
  return fmt::format(
      "Package \"setup-120.pkg\":\n   Status: {}\n   Certificate Chain:\n    1. {}\n       Expires: "
      "2031-01-05 "
      "09:30:00 +0000\n       ------------------------------------------------------------------------\n"
      "    2. {}\n       Expires: 2031-09-17 00:00:00 +0000\n",
      status, leaf, second);
}

TEST(PackageSignature, OnlyTheTeamsInstallerCertificateAtTheLeafOfATrustedChainPasses) {
  constexpr std::string_view distribution =
      "signed by a developer certificate issued by Apple for distribution";
  constexpr std::string_view ours = "Developer ID Installer: Fenwa Demo (FENWADEMO1)";
  constexpr std::string_view authority = "Developer ID Certification Authority";
  const struct {
    std::string Out;
    bool Exited;
    const char* Error;
  } cases[] = {
      {chain(distribution, ours, authority), true, "(no error)"},
      {chain(distribution, "Developer ID Installer: Someone Else (ZZZZZZZZZZ)", authority), true, kWrong},
      {chain(distribution, "Developer ID Installer: FENWADEMO1 (ZZZZZZZZZZ)", authority), true, kWrong},
      {chain(distribution, "Developer ID Application: Fenwa Demo (FENWADEMO1)", authority), true, kWrong},
      {chain(distribution, "Developer ID Installer: Someone Else (ZZZZZZZZZZ)", ours), true, kWrong},
      {chain("signed by untrusted certificate", ours, authority), true, kWrong},
      {chain("signed by a certificate that has since expired", ours, authority), true, kWrong},
      {"Package \"setup-120.pkg\":\n   Status: no signature\n", false, kWrong},
      {"Error: setup-120.pkg could not be found.\n", false, kUnchecked},
      {"", false, kUnchecked},
  };
  for (const auto& [out, exited, error] : cases) {
    Answering tools;
    tools.output = {.Out = out, .Status = exited ? Result<>() : Fail("exit status 1")};
    EXPECT_EQ(testing::ErrorOf(CheckPackageSignature({}, tools, "/p/setup-120.pkg", kTeam)), error) << out;
  }
}

// The stand-in's words pass, until the tool hangs.
TEST(PackageSignature, AToolThatHangsFailsTheCheckAtTheDeadline) {
  const testing::TempDir folder;
  platform::standin::StandIn tools(folder / "system.json");
  const std::string package =
      folder.Write("setup-120.pkg", "signed-by: Developer ID Installer: Fenwa Demo (FENWADEMO1)\n");
  Must(CheckPackageSignature({}, tools, package, kTeam));

  Must(platform::standin::StateFile(folder / "system.json").Edit([](auto& state) {
    state.Faults.push_back({.Match = "pkgutil", .Hang = true});
  }));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(testing::ErrorOf(CheckPackageSignature(Context().WithTimeout(200ms), tools, package, kTeam)),
            kUnchecked);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace
}  // namespace fenwa::app
