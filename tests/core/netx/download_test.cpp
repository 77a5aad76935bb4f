#include "core/netx/download.h"

#include "base/channel.h"
#include "base/crypto.h"
#include "base/text.h"
#include "core/netx/answering.h"
#include "support/sandbox/network_rig.h"

namespace fenwa::netx {
namespace {

using namespace testing;
using Texts = std::vector<std::string>;

struct DownloadTest : ::testing::Test, NetworkRig {
  Result<> Download(const Texts& addresses, std::string_view sha256, const Progress& progress = {}) {
    return DownloadFile(stack, ctx, addresses, sha256, file, true, progress);
  }

  const TempDir folder;
  const std::filesystem::path file = folder.Write("setup.pkg", "old");
  const std::string content = std::string(700'000, '\0');
  const std::string digest = crypto::Sha256Hex(content);
  const std::string good = info.PanelUrls[0] + "/bytes?count=700000";
  const std::string missing = info.PanelUrls[0] + "/download/none";
};

TEST_F(DownloadTest, TakesTheFirstAddressThatDeliversTheFile) {
  int64_t total = 0;
  Must(Download({missing, good + "0", good}, Upper(digest),
                [&](int64_t, int64_t announced) { total = announced; }));
  EXPECT_TRUE(Must(ReadFile(file)) == content);
  EXPECT_EQ(total, 700'000);
}

TEST_F(DownloadTest, AFailureLeavesTheOldFileAndNothingElse) {
  EXPECT_EQ(ErrorOf(Download({good}, digest.substr(2))), "bad sha256");
  EXPECT_EQ(ErrorOf(Download({}, digest)), "no download address");
  EXPECT_EQ(ErrorOf(Download({missing, good + "0"}, digest)), "HTTP 404; sha256 mismatch");
  sandbox.Inject({.Path = "/bytes", .Cut = true});
  EXPECT_FALSE(Download({good}, digest));
  EXPECT_EQ(Must(ReadFile(file)), "old");
  EXPECT_FALSE(std::filesystem::exists(folder / "setup.pkg.part"));
}

TEST(FirstAnswering, PrefersListOrderToSpeedAndDoesNotWaitForLaterOnes) {
  Channel<bool> fastOneDone;
  const Check check = [&](const Context& ctx, const std::string& address) {
    if (address == "slow") fastOneDone.Receive(ctx);
    if (address == "fast") fastOneDone.Send(true);
    if (address == "hanging") ctx.Wait();
    return address != "down";
  };
  EXPECT_EQ(FirstAnswering({}, Texts{"down", "slow", "fast", "hanging"}, check), "slow");
  EXPECT_EQ(FirstAnswering({}, Texts{"down"}, check), "");
  EXPECT_EQ(FirstAnswering(Context().WithTimeout(10ms), Texts{"hanging", "fast"}, check), "");
}

TEST(ChatAnswers, UnlessTheServerFails) {
  NetworkRig rig;
  for (const int status : {404, 502}) {
    rig.sandbox.Inject({.Path = "/widget", .Times = 1, .Status = status});
    EXPECT_EQ(ChatAnswers(rig.stack, rig.ctx, rig.info.PanelUrls[0] + "/widget#/messages"), status == 404);
  }
}

}  // namespace
}  // namespace fenwa::netx
