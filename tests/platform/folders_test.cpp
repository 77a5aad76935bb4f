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
      {shared.Path(), own.Path(),
       "temporary folder " + shared.Path().string() + " is open to others' writes"},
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

}  // namespace
}  // namespace fenwa::platform
