#include "platform/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>

#include <gmock/gmock.h>

#include "base/file.h"
#include "support/environment.h"
#include "support/expect.h"

namespace fenwa::platform {
namespace {

using namespace fenwa::testing;

// Sets the variables that name a user's temporary folder for one case, an empty value unsetting one, and
// puts them back after.
class TemporaryVariables {
 public:
  explicit TemporaryVariables(std::map<std::string, std::string> values) {
    for (const auto& [name, value] : values) {
      const char* before = std::getenv(name.c_str());
      saved_.emplace(name, before ? std::optional<std::string>(before) : std::nullopt);
      set(name, value);
    }
  }
  ~TemporaryVariables() {
    for (const auto& [name, before] : saved_) set(name, before.value_or(""));
  }

 private:
  static void set(const std::string& name, const std::string& value) {
    if (value.empty()) {
      ::unsetenv(name.c_str());
    } else {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(Folders, SocketsGoOnlyWhereNobodyElseCanWrite) {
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
      {"", "", "/tmp"},
      // The system's shared folder, reported, is taken as when none is.
      {"", "/tmp", "/tmp"},
      {"", "/tmp/", "/tmp"},
      {shared.Path(), own.Path(),
       root ? "/tmp" : "temporary folder " + shared.Path().string() + " is open to others' writes"},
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
    const auto folder = UserSocketFolder();
    EXPECT_EQ(folder ? folder->string() : ErrorOf(folder), answer) << runtime << " " << temporary;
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
    const auto folder = UserSocketFolder();
    EXPECT_EQ(folder ? folder->string() : ErrorOf(folder), answer) << runtime;
  }
}

}  // namespace
}  // namespace fenwa::platform
