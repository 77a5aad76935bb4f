#include "platform/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>

#include <gmock/gmock.h>

#include "base/file.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/expect.h"

namespace fenwa::platform {
namespace {

using namespace fenwa::testing;

// A name of this test's own for the folder in /tmp, which it removes, with whatever came in its place.
class SharedName {
 public:
  SharedName() : name_("fenwa-folders-test-" + std::to_string(::getpid())) {}
  ~SharedName() {
    for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
      const std::string name = entry.path().filename().string();
      if (name == name_ || name.starts_with(name_ + ".")) std::filesystem::remove_all(entry.path());
    }
  }
  const std::string& Name() const { return name_; }
  std::filesystem::path Path() const { return std::filesystem::path("/tmp") / name_; }

 private:
  std::string name_;
};

TEST(Folders, SocketsGoOnlyWhereNobodyElseCanWrite) {
  const SharedName inTmp;
  const std::string ownInTmp = inTmp.Path().string();
  const TempDir own, shared, open, theirs;
  std::filesystem::permissions(shared.Path(), std::filesystem::perms(01777));
  std::filesystem::permissions(open.Path(), std::filesystem::perms(0720));
  const bool root = ::geteuid() == 0;
  if (root) {
    EXPECT_EQ(::chown(theirs.Path().c_str(), 4002, 4002), 0);
  }
  Must(WriteFileAtomic(own.Path() / "file", ""));

  const struct {
    std::string Runtime, Temporary, Answer;
  } cases[] = {
      {own.Path(), shared.Path(), own.Path()},
      {"", own.Path(), own.Path()},
      {"", "", ownInTmp},
      // The system's shared folder, reported, is taken as when none is.
      {"", "/tmp", ownInTmp},
      {"", "/tmp/", ownInTmp},
      {shared.Path(), own.Path(),
       root ? ownInTmp : "temporary folder " + shared.Path().string() + " is open to others' writes"},
      {"", open.Path(), "temporary folder " + open.Path().string() + " is open to others' writes"},
      {own.Path() / "file", "", "temporary folder " + (own.Path() / "file").string() + " is not a folder"},
      {own.Path() / "gone", "",
       "temporary folder " + (own.Path() / "gone").string() + ": No such file or directory"},
      {root ? theirs.Path() : own.Path(), "",
       root ? "temporary folder " + theirs.Path().string() + " is not ours but user 4002's"
            : own.Path().string()},
  };
  for (const auto& [runtime, temporary, answer] : cases) {
    const TemporaryVariables variables({{"XDG_RUNTIME_DIR", runtime}, {"TMPDIR", temporary}});
    const auto folder = UserSocketFolder(inTmp.Name());
    EXPECT_EQ(folder ? folder->string() : ErrorOf(folder), answer) << runtime << " " << temporary;
  }
}

// In /tmp the folder is this user's alone: made so, and closed again when it has been opened to others.
TEST(Folders, AFolderInTheSharedOneIsTheUsersAlone) {
  const SharedName inTmp;
  const TemporaryVariables variables({{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", ""}});
  ASSERT_EQ(Must(UserSocketFolder(inTmp.Name())), inTmp.Path());
  std::filesystem::permissions(inTmp.Path(), std::filesystem::perms(0777));
  EXPECT_EQ(Must(UserSocketFolder(inTmp.Name())), inTmp.Path());
  struct stat status{};
  ASSERT_EQ(::lstat(inTmp.Path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode, S_IFDIR | 0700);
  EXPECT_EQ(status.st_uid, ::geteuid());
}

// Another user can put a file, a socket, a folder or a link under the folder's name in /tmp before this
// user's programs run; they all go on to one folder of this user's alone, and leave the other user's as it
// is.
TEST(Folders, AnotherUserWhoTakesTheNameInTheSharedFolderFirstChangesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant files as another user";
  constexpr uid_t kOther = 65534;
  const TempDir ours;
  const TemporaryVariables variables({{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", "/tmp"}});
  for (const std::string plant : {"open(name, 'w')", "socket.socket(socket.AF_UNIX).bind(name)",
                                  "os.mkdir(name, 0o777)", "os.symlink(sys.argv[2], name)"}) {
    const SharedName inTmp;
    // Also one of the other user's under a name that our own could have, and first in their order.
    ChildProcess planting(
        {"/usr/bin/python3", "-c",
         "import os, socket, sys\nname = sys.argv[1]\n" + plant + "\nos.mkdir(name + '.000000', 0o700)",
         inTmp.Path().string(), ours.Path().string()},
        {.User = kOther});
    ASSERT_EQ(planting.Wait(), 0) << planting.Output();

    const std::filesystem::path folder = Must(UserSocketFolder(inTmp.Name()));
    EXPECT_EQ(folder.parent_path(), "/tmp") << plant;
    EXPECT_TRUE(folder.filename().string().starts_with(inTmp.Name() + ".")) << folder;
    struct stat status{};
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode, S_IFDIR | 0700) << plant;
    EXPECT_EQ(status.st_uid, ::geteuid()) << plant;
    EXPECT_EQ(Must(UserSocketFolder(inTmp.Name())), folder) << "the same folder each time";
    ASSERT_EQ(::lstat(inTmp.Path().c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kOther) << plant;
  }
}

// Another user who owns the folder's link, or a folder on its way, could point it elsewhere once it has
// passed: the folder is taken only as it is, never through a link, and only where it and its way are this
// user's or root's.
TEST(Folders, SocketsGoOnlyWhereNobodyElseCanMoveTheFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
  const TempDir top;
  const auto make = [&](const std::string& name, uid_t owner) {
    std::filesystem::create_directory(top / name);
    std::filesystem::permissions(top / name, std::filesystem::perms(0700));
    EXPECT_EQ(::chown((top / name).c_str(), owner, owner), 0);
    return top / name;
  };
  const auto link = [&](const std::string& name, const std::filesystem::path& target, uid_t owner) {
    std::filesystem::create_directory_symlink(target, top / name);
    EXPECT_EQ(::lchown((top / name).c_str(), owner, owner), 0);
    return top / name;
  };
  const auto own = make("own", 0);
  const auto theirs = make("theirs", 4002);
  const auto ownInTheirs = make("theirs/own", 0);
  const auto theirLink = link("their-link", own, 4002);
  const auto ownLink = link("own-link", own, 0);
  const auto theirWay = link("their-way", top.Path(), 4002);

  const std::pair<std::filesystem::path, std::string> cases[] = {
      {own, own},
      {own.string() + "/", own.string() + "/"},
      {theirLink, "temporary folder " + theirLink.string() + " is a symbolic link"},
      {theirLink.string() + "/", "temporary folder " + theirLink.string() + "/ is a symbolic link"},
      {ownLink, "temporary folder " + ownLink.string() + " is a symbolic link"},
      {ownInTheirs,
       "temporary folder " + ownInTheirs.string() + " lies in " + theirs.string() + ", which is user 4002's"},
      {theirWay / "own", "temporary folder " + (theirWay / "own").string() + " lies in " + theirWay.string() +
                             ", which is user 4002's"},
  };
  for (const auto& [runtime, answer] : cases) {
    const TemporaryVariables variables({{"XDG_RUNTIME_DIR", runtime}, {"TMPDIR", ""}});
    const auto folder = UserSocketFolder("unused");
    EXPECT_EQ(folder ? folder->string() : ErrorOf(folder), answer) << runtime;
  }
}

}  // namespace
}  // namespace fenwa::platform
