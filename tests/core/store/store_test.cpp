/*
 * Checks the store on a real temporary folder: the modes of its files, that a failed or concurrent
 * write leaves a whole file, and that a protected file opens only where it belongs. Plain and
 * protected files share one folder, so the tests damage a protected file by reading and writing
 * its raw bytes with Read and Write.
 */
#include "core/store/store.h"

#include <sys/resource.h>

#include <csignal>

#include "base/tasks.h"
#include "support/environment.h"
#include "support/expect.h"

namespace fenwa::store {
namespace {

namespace fs = std::filesystem;
using testing::ErrorOf;
using testing::Must;

class StoreTest : public ::testing::Test {
 protected:
  testing::TempDir temp;
  Store store{temp / "data"};
};

TEST_F(StoreTest, FilesAndFoldersArePrivate) {
  Must(store.Write("prefs.json", "{}"));
  EXPECT_EQ(store.Read("prefs.json"), "{}");
  EXPECT_EQ(fs::status(store.Dir()).permissions(), fs::perms(0700));
  EXPECT_EQ(fs::status(store.Dir() / "prefs.json").permissions(), fs::perms(0600));
  store.Remove("prefs.json");
  EXPECT_TRUE(fs::is_empty(store.Dir()));
}

TEST_F(StoreTest, AWriteThatRunsOutOfRoomLeavesTheOldFileWhole) {
  Must(store.Write("state.json", "old"));
  // Without this, passing the size limit would kill the process instead of making the write fail.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  // Lowers the soft limit alone; the hard one stays, so that the old limit can be put back
  // afterwards.
  const rlimit small{1024, before.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto written = store.Write("state.json", std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &before);

  EXPECT_FALSE(written);
  EXPECT_EQ(store.Read("state.json"), "old");
  // The half-written temporary file must be removed as well.
  EXPECT_FALSE(fs::exists(store.Dir() / "state.json.tmp"));
}

TEST_F(StoreTest, ConcurrentWritersNeverMix) {
  Tasks writers;
  for (const char letter : {'a', 'b', 'c', 'd'}) {
    writers.Go([&, letter](const Context&) {
      for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(store.Write("file", std::string(50'000, letter)));
        const auto content = store.Read("file").value_or("?");
        // Any writer's letter may be found, but all 50,000 characters must be the same. A failed
        // read gives "?" and fails here too.
        EXPECT_TRUE(content == std::string(50'000, content[0]));
      }
    });
  }
}

TEST_F(StoreTest, AProtectedFileOpensOnlyUndamagedUnderItsNameOnItsMachine) {
  Must(store.WriteProtected("session.bin", "secret-token"));
  std::string bytes = Must(store.Read("session.bin"));
  EXPECT_TRUE(bytes.starts_with("FWM1"));
  EXPECT_FALSE(bytes.contains("secret"));
  // A new Store over the same folder can open the file, so nothing needed for it lives in the
  // first object alone.
  EXPECT_EQ(Store(store.Dir()).ReadProtected("session.bin"), "secret-token");

  EXPECT_FALSE(Store(store.Dir(), [] { return "another machine"; }).ReadProtected("session.bin"));
  // The same bytes under another name must not open, because the name is bound into the
  // protection.
  Must(store.Write("moved.bin", bytes));
  EXPECT_FALSE(store.ReadProtected("moved.bin"));
  // Flips a single bit.
  bytes[20] ^= 1;
  Must(store.Write("session.bin", bytes));
  EXPECT_FALSE(store.ReadProtected("session.bin"));
  // Cut to 31 bytes, the file is refused for its format before its content is looked at.
  Must(store.Write("session.bin", bytes.substr(0, 31)));
  EXPECT_EQ(ErrorOf(store.ReadProtected("session.bin")), "protected file: unknown format");
}

}  // namespace
}  // namespace fenwa::store
