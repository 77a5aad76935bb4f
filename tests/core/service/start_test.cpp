/*
 * Starts the real program with various flags, settings, users and leftover files, and checks its
 * exit code, its output and what it leaves on disk. A core with Started = false is just a prepared
 * folder, in which Run() launches single processes or files are planted before Start(). In these
 * cases exit code 0 is a regular end, 1 a start that was refused, and 2 a command line that was
 * not understood. Some cases need root, to act as two different users.
 */
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "base/file.h"
#include "base/unique_fd.h"
#include "support/core/core_process.h"
#include "support/expect.h"
#include "support/network.h"

// How the real program starts and ends.
namespace fenwa::service {
namespace {

using namespace fenwa::testing;
using platform::standin::State;
using ::testing::HasSubstr;

std::filesystem::perms modeOf(const std::filesystem::path& path) {
  return std::filesystem::status(path).permissions();
}

TEST(CoreStart, FlagsThatItDoesNotKnowPrintTheUsage) {
  const CoreProcess core({.Started = false});
  // A flag without its dash, a parent that is missing or not a number, and -dry-run with nothing
  // to try are refused just like an unknown flag.
  const std::vector<std::string> cases[] = {
      {"-watchdog"}, {"service"}, {"-parent"}, {"-parent=me"}, {"-dry-run"}};
  for (const auto& flags : cases) {
    ChildProcess run = core.Run(flags);
    EXPECT_EQ(run.Wait(), 2) << flags[0];
    EXPECT_THAT(run.Output(), HasSubstr("Usage: "));
  }
  ChildProcess version = core.Run({"-version"});
  EXPECT_EQ(version.Wait(), 0);
  EXPECT_THAT(version.Output(), HasSubstr("1.2.3"));
}

TEST(CoreStart, TheVersionIsTheTenantsOrElseTheProgramsOwn) {
  // The given settings are laid over a default tenant, so {} still answers as Offline 1.2.3. An
  // empty name and a zero code count as not set, and then the code in brackets is left out too.
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "Offline 1.2.3 \\(123\\)\n"},
      {R"({"version_name": "", "version_code": 0})", "Offline [0-9]+\\.[0-9]+\\.[0-9]+\n"},
  };
  for (const auto& [tenant, output] : cases) {
    const CoreProcess core({.Tenant = tenant, .Started = false});
    ChildProcess version = core.Run({"-version"});
    EXPECT_EQ(version.Wait(), 0);
    EXPECT_THAT(version.Output(), ::testing::MatchesRegex(output)) << tenant;
  }
}

// As a copy of the built programs is before the tenant's settings are put beside it, or with settings that
// it cannot take.
TEST(CoreStart, WithoutTenantSettingsItStillAnswersVersionAndHelp) {
  const CoreProcess invalid({.Tenant = R"({"tenant_id": "../up"})", .Started = false});
  const CoreProcess missing({.Started = false});
  std::filesystem::remove(missing.Folder() / "tenant.windows.json");
  // The version line also says why the settings could not be used, and the exit code stays 0.
  // Serving without settings is refused further down.
  const std::pair<std::string, std::string> cases[] = {
      {"-version", R"(fenwa-core [0-9]+\.[0-9]+\.[0-9]+, without a tenant's settings \(tenant settings: .*)"},
      {"-help", "Usage: fenwa-core.*"},
      {"--help", "Usage: fenwa-core.*"},
  };
  for (const CoreProcess* core : {&invalid, &missing}) {
    for (const auto& [flag, output] : cases) {
      ChildProcess run = core->Run({flag});
      EXPECT_EQ(run.Wait(), 0) << flag;
      EXPECT_THAT(run.Output(), ::testing::MatchesRegex(output)) << flag;
    }
    ChildProcess serve = core->Run({});
    EXPECT_EQ(serve.Wait(), 1);
    EXPECT_THAT(serve.Output(), HasSubstr("tenant settings"));
  }
}

TEST(CoreStart, BadSettingsAreOneLineThatNamesTheKey) {
  const CoreProcess core({.Tenant = R"({"tenant_id": "../up"})", .Started = false});
  ChildProcess run = core.Run({});
  EXPECT_EQ(run.Wait(), 1);
  // The pattern must match the whole output, so a second line would fail it.
  EXPECT_THAT(run.Output(), ::testing::MatchesRegex("[^\n]*tenant_id[^\n]*\n"));
}

TEST(CoreStart, ItsSocketAndFolderArePrivateAndQuitEndsIt) {
  CoreProcess core;
  EXPECT_EQ(modeOf(core.Socket), std::filesystem::perms(0600));
  EXPECT_EQ(modeOf(core.DataFolder()), std::filesystem::perms(0700));
  // In a core that is not the service, a quit ends the process itself, which also removes its
  // socket.
  core.Must(protocol::kQuit);
  EXPECT_EQ(core.Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(core.Socket));
}

TEST(CoreStart, AnOrdinaryUsersCoreServesNoStrangerAndIsNoService) {
  SKIP_UNLESS(RequireRoot());
  const CoreProcess core({.User = 4001});
  // Opens the socket file to everyone, so that the refusal below comes from the core and not from
  // the file's mode.
  std::filesystem::permissions(core.Socket, std::filesystem::perms::all);
  EXPECT_EQ(core.As(4001).Must(protocol::kHello).At("elevated"), "false");
  // Status 0 means that no HTTP answer came at all.
  EXPECT_EQ(core.As(4002).Call(protocol::kHello).Status, 0);
  EXPECT_EQ(core.Run({"-service"}).Wait(), 1);
}

TEST(CoreStart, AStaleSocketIsReplacedButALiveOneIsNot) {
  CoreProcess core;
  ChildProcess second = core.Run({});
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_THAT(second.Output(), HasSubstr("another core is already listening"));
  // The first core still answers, so the second one did not remove or replace its socket.
  core.Must(protocol::kHello);

  // A killed core cannot clean up, so its socket file stays behind and the next start has to
  // replace it.
  core.Kill();
  ASSERT_TRUE(std::filesystem::exists(core.Socket));
  core.Start();
}

// In a shared temporary folder anyone can take the socket's name first.
TEST(CoreStart, AnotherUsersFileInPlaceOfTheSocketIsNamedAndKept) {
  SKIP_UNLESS(RequireRoot());
  const CoreProcess core({.Started = false});
  // Puts a file of user 4002 under the socket's name, either a plain one or a socket that really
  // listens. The descriptor is returned because the socket listens only as long as it stays open.
  const auto plant = [&](bool listening) {
    UniqueFd socket;
    if (listening) {
      socket = UniqueFd(::socket(AF_UNIX, SOCK_STREAM, 0));
      sockaddr_un name{.sun_family = AF_UNIX};
      // The last byte stays zero from the initialisation and ends the path.
      core.Socket.copy(name.sun_path, sizeof name.sun_path - 1);
      EXPECT_EQ(::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&name), sizeof name), 0);
      EXPECT_EQ(::listen(socket.Get(), 1), 0);
    } else {
      Must(WriteFileAtomic(core.Socket, ""));
    }
    EXPECT_EQ(::lchown(core.Socket.c_str(), 4002, 4002), 0);
    return socket;
  };
  for (const bool listening : {false, true}) {
    // Held until the end of the round, so that the core meets a live listener.
    const UniqueFd squatter = plant(listening);
    ChildProcess run = core.Run({});
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_THAT(run.Output(), HasSubstr(core.Socket + ": the file there is not ours but user 4002's"));
    // The owner is checked before the listener. Otherwise a stranger's socket would pass for a
    // core that is already running.
    EXPECT_THAT(run.Output(), ::testing::Not(HasSubstr("already listening")));
    struct stat file{};
    EXPECT_EQ(::lstat(core.Socket.c_str(), &file), 0) << "listening " << listening;
    EXPECT_EQ(file.st_uid, 4002u);
    // Frees the name, since the bind of the next round fails on an existing file.
    std::filesystem::remove(core.Socket);
  }
}

// Nobody else can put a file in place of the socket in a folder that only its user may write to.
TEST(CoreStart, ItsSocketGoesWhereNoOneElseCanWrite) {
  const TempDir open;
  std::filesystem::permissions(open.Path(), std::filesystem::perms(0777));
  CoreProcess core({.Environment = {{"TMPDIR", open.Path()}}});
  // TMPDIR is open to everyone here, and the socket goes to the core's own folder instead.
  EXPECT_EQ(std::filesystem::path(core.Socket).parent_path(), core.Folder());
  core.Must(protocol::kHello);

  // An empty XDG_RUNTIME_DIR counts as not set. That leaves just the open folder, and the core
  // refuses it without creating anything there.
  const CoreProcess without(
      {.Environment = {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", open.Path()}}, .Started = false});
  ChildProcess run = without.Run({});
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_THAT(run.Output(),
              HasSubstr("temporary folder " + open.Path().string() + " is open to others' writes"));
  EXPECT_TRUE(std::filesystem::is_empty(open.Path()));
}

TEST(CoreStart, ItEndsWithItsParent) {
  ChildProcess parent({"sleep", "600"});
  CoreProcess core({.Arguments = {"-parent", std::to_string(parent.Pid())}});
  parent.Signal(SIGKILL);
  // The parent has not been waited for yet, so its process entry still exists. The core must take
  // such a process as ended, although a plain check for the pid would still find it.
  EXPECT_EQ(core.Wait(), 0);

  parent.Wait();
  // Launches the core again with the same pid, which by now belongs to no process.
  core.Launch();
  EXPECT_EQ(core.Wait(), 0) << "also when the parent has gone already";
}

TEST(CoreStart, DamagedFilesCountAsAbsent) {
  CoreProcess core({.Started = false});
  Must(MakePrivateDir(core.DataFolder()));
  for (const char* name :
       {"prefs.json", "autopick", "advanced.bin", "session.bin", "proxy-backup.bin", "dns-backup.bin",
        "state.json", "sub.bin", "remote_config.json", "api_domain.txt", "tls_hello.json"}) {
    // Begins with the mark of a protected file and goes on with cut-off JSON and a byte that is
    // not UTF-8, so protected, JSON and text files are all damaged by the same content.
    Must(WriteFileAtomic(core.DataFolder() / name, "FWM1{\"mode\": [\xff"));
  }
  core.Start();
  EXPECT_EQ(core.Must(protocol::kHello).At("logged_in"), "false");
  EXPECT_EQ(core.Must(protocol::kNodes).Text("mode"), "rule");
  core.Must(protocol::kAdvanced);
  // Disconnecting has to work even though the backups of the proxy and DNS settings cannot be
  // read.
  core.Must(protocol::kDisconnect);
}

TEST(CoreStart, ACrashIsRecordedAndReportedByTheNextStart) {
  CoreProcess core;
  // Limits of zero, so that the abort writes no core dump.
  const rlimit noDump{};
  ::prlimit(core.Pid(), RLIMIT_CORE, &noDump, nullptr);
  ::kill(core.Pid(), SIGABRT);
  // Wait() reports death by a signal as 128 plus its number, which makes 134 for SIGABRT.
  EXPECT_EQ(core.Wait(), 128 + SIGABRT);
  core.Start();
  EXPECT_THAT(core.Must(protocol::kLogs).Body, HasSubstr("核心上次意外退出：SIGABRT"));
  EXPECT_THAT(Must(ReadFile(core.DataFolder() / "logs/core-crash.txt")), HasSubstr("fenwa-core("));

  // After a regular stop the crash must not be reported a second time.
  core.Stop();
  core.Start();
  EXPECT_THAT(core.Must(protocol::kLogs).Body, ::testing::Not(HasSubstr("SIGABRT")));
}

TEST(CoreStart, DeadLocalProxiesAreSwitchedOff) {
  CoreProcess core({.Started = false});
  const int port = FreePort();
  const auto plant = [&] {
    Must(core.System().Edit([&](State& state) { state.Services[0].Web = {true, "127.0.0.1", port}; }));
  };
  // The order matters: the dry run comes last and leaves the dead proxy switched on for the start
  // below to find.
  const std::pair<std::vector<std::string>, bool> cases[] = {{{"-clear-dead-proxy"}, false},
                                                             {{"-remove-old-client"}, false},
                                                             {{"-remove-old-client", "-dry-run"}, true}};
  for (const auto& [flags, staysOn] : cases) {
    plant();
    EXPECT_EQ(core.Run(flags).Wait(), 0);
    EXPECT_EQ(core.System().Read().Services[0].Web.On, staysOn) << flags.back();
  }

  core.Start();
  EXPECT_EQ(core.Must(protocol::kHello).Text("cleared_proxy"), fmt::format("127.0.0.1:{}", port));
  // The cleared proxy is reported once, to the first hello after the start.
  EXPECT_EQ(core.Must(protocol::kHello).At("cleared_proxy"), "(absent)");
}

}  // namespace
}  // namespace fenwa::service
