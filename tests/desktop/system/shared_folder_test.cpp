#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop/client/core_client.h"
#include "protocol/names.h"
#include "support/child_process.h"
#include "support/core/core_process.h"
#include "support/environment.h"
#include "support/expect.h"
#include "support/network.h"

namespace fenwa::desktop {
namespace {

using testing::ChildProcess;

// The window's look for the sockets, on a thread of its own that runs as `user`; the system call changes the
// calling thread only, and the rest of the test stays root.
QStringList socketPathsAs(uid_t user, const std::string& tenant) {
  QStringList paths;
  std::thread([&] {
    if (::syscall(SYS_setresuid, user, user, -1) == 0)
      paths = CoreClient::socketPathsOf(QString::fromStdString(tenant));
  }).join();
  return paths;
}

struct stat statusOf(const std::filesystem::path& path) {
  struct stat status{};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

// Where one user's socket folder goes in /tmp, and where the socket lay before it had one; whatever is there
// is removed when the test ends.
struct InTmp {
  InTmp(uid_t user, const std::string& tenant)
      : Folder(std::filesystem::path("/tmp") / protocol::UserSocketFolderName(user)),
        OldSocket(protocol::UserSocketPath(tenant, "/tmp", user)) {}
  InTmp(const InTmp&) = delete;
  InTmp& operator=(const InTmp&) = delete;
  ~InTmp() { Clear(); }

  void Clear() const {
    const std::string own = Folder.filename().string();
    for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
      const std::string name = entry.path().filename().string();
      if (name == own || name.starts_with(own + ".")) std::filesystem::remove_all(entry.path());
    }
    std::filesystem::remove(OldSocket);
  }

  const std::filesystem::path Folder;
  const std::string OldSocket;
};

// In a shared temporary folder such as /tmp another user can put anything under any name before the user's
// programs run: a file, a socket or a folder where the user's folder goes, and a file where the socket lay
// before it had one. The per-user core still starts, and the window finds it.
TEST(SharedTemporaryFolder, WhatAnotherUserPutsThereFirstKeepsNeitherTheCoreNorTheWindowFromTheSocket) {
  SKIP_UNLESS(testing::RequireRoot());
  // Of this run alone, so that nothing else on the computer meets these names.
  const uid_t user = 40000 + ::getpid() % 20000;
  constexpr uid_t kOther = 65534;
  const std::string tenant = fmt::format("shared{}", ::getpid());
  const InTmp names(user, tenant);
  const std::filesystem::path& named = names.Folder;
  const std::string& before = names.OldSocket;
  const testing::TemporaryVariables shared({{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", "/tmp"}});

  for (const std::string plant :
       {"open(name, 'w')", "socket.socket(socket.AF_UNIX).bind(name)", "os.mkdir(name, 0o777)"}) {
    names.Clear();
    ChildProcess planting(
        {"/usr/bin/python3", "-c",
         "import os, socket, sys\nname = sys.argv[1]\n" + plant + "\nopen(sys.argv[2], 'w')", named.string(),
         before},
        {.User = kOther});
    ASSERT_EQ(planting.Wait(), 0) << planting.Output();

    testing::CoreProcess core({.User = user,
                               .Tenant = fmt::format(R"({{"tenant_id": "{}"}})", tenant),
                               .Environment = {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", "/tmp"}},
                               .Started = false});
    core.Launch();
    // The window looks as it does when it starts, before or after the core has made its folder.
    ASSERT_TRUE(testing::Eventually([&] {
      core.Socket = socketPathsAs(user, tenant).value(1).toStdString();
      return !core.Socket.empty() && core.Send("GET", "/").Status != 0;
    })) << plant;
    const std::filesystem::path folder = std::filesystem::path(core.Socket).parent_path();
    EXPECT_NE(folder, named) << plant;
    EXPECT_EQ(statusOf(folder).st_uid, user);
    EXPECT_EQ(statusOf(folder).st_mode, S_IFDIR | 0700);
    EXPECT_EQ(statusOf(named).st_uid, kOther) << "what the other user put there stays";
    EXPECT_EQ(statusOf(before).st_uid, kOther);
    EXPECT_EQ(core.Stop(), 0);
  }
}

}  // namespace
}  // namespace fenwa::desktop
