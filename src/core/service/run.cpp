#include "core/service/run.h"

#include <sys/resource.h>

#include <csignal>

#include <fmt/format.h>

#include "base/file.h"
#include "core/api/dispatcher.h"
#include "core/api/routes.h"
#include "core/service/crash_file.h"
#include "core/service/root_service.h"
#include "core/service/user_core.h"
#include "platform/folders.h"
#include "protocol/names.h"

namespace fenwa::service {
namespace {

Result<std::filesystem::path> dataPath(const Flags& flags, const tenant::Config& tenant) {
  if (!flags.Dir.empty()) return std::filesystem::absolute(flags.Dir);
  auto path = flags.Service ? platform::MachineSupportFolder() : platform::UserSupportFolder();
  if (path) *path /= protocol::BundleId(tenant.TenantID);
  return path;
}

Result<api::Listener> listen(const Flags& flags, const tenant::Config& tenant) {
  if (!flags.Service) {
    const auto folder = platform::UserSocketFolder(protocol::UserSocketFolderName(::getuid()));
    if (!folder) return Fail(folder.error());
    return api::Listener::Open(protocol::UserSocketPath(tenant.TenantID, folder->native(), ::getuid()), 0600);
  }
  if (::geteuid() != 0) return Fail("-service needs root");
  return api::Listener::Open(protocol::ServiceSocketPath(tenant.TenantID), 0666);
}

// Every proxied connection takes two descriptors, and launchd grants 256. The second figure is the most that
// some releases of macOS accept.
void raiseDescriptorLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  for (const rlim_t wanted : {65536, 10240}) {
    const rlimit raised{std::min(wanted, limit.rlim_max), limit.rlim_max};
    if (raised.rlim_cur <= limit.rlim_cur || ::setrlimit(RLIMIT_NOFILE, &raised) == 0) return;
  }
}

Result<> serveUntilStopped(const api::Listener& listener, api::Host& host, const Flags& flags) {
  DesktopWatch parent([](uid_t) { RequestStop(); });
  if (flags.Parent != 0) {
    if (auto watched = parent.Watch({::getuid(), flags.Parent}); !watched)
      return Fail("-parent", watched.error());
  }
  api::Dispatcher dispatcher(api::AllRoutes(), host);
  const api::Server server(listener, dispatcher,
                           {.Owner = flags.Service ? std::nullopt : std::optional(::getuid())});
  WaitForStop();
  return {};
}

Result<> serve(const Flags& flags, const tenant::Config& tenant, const std::filesystem::path& path) {
  HoldStopSignals();
  std::signal(SIGPIPE, SIG_IGN);
  raiseDescriptorLimit();
  // First of all: a second core must not take a running one's settings for the leftovers of a crash.
  const auto listener = listen(flags, tenant);
  if (!listener) return Fail(listener.error());
  if (auto made = MakePrivateDir(path); !made) return Fail("data folder", made.error());

  DataFolder folder(path);
  ArmCrashFile(folder.LogFile.parent_path(), folder.Log);
  const auto tools = platform::SystemTools(path);
  app::Machine machine(tenant, *tools, folder.Store, flags.Service);
  if (!flags.Service) {
    UserCore core(machine, folder);
    return serveUntilStopped(*listener, core, flags);
  }
  machine.System.Restore(folder.Log);
  RootService service(machine, folder);
  return serveUntilStopped(*listener, service, flags);
}

}  // namespace

Result<> Run(const Flags& flags) {
  const auto tenant = tenant::Load();
  // The version is the tenant's; a copy of the programs that has no valid settings gives its own.
  if (flags.Version && !tenant) {
    fmt::print("fenwa-core {}, without a tenant's settings ({})\n", FENWA_VERSION, tenant.error().Message);
    return {};
  }
  if (!tenant) return Fail(tenant.error());
  if (flags.Version) {
    // Settings that leave the version out leave it to the program's.
    if (tenant->VersionName.empty()) {
      fmt::print("{} {}\n", tenant->AppName, FENWA_VERSION);
    } else {
      fmt::print("{} {} ({})\n", tenant->AppName, tenant->VersionName, tenant->VersionCode);
    }
    return {};
  }
  const auto path = dataPath(flags, *tenant);
  if (!path) return Fail("data folder", path.error());
  if (!flags.ClearDeadProxy && !flags.RemoveOldClient) return serve(flags, *tenant, *path);

  // All that is known of a previous client is the proxy setting it may have left behind.
  if (flags.DryRun) return {};
  const std::string cleared = app::ClearDeadLocalProxy(*platform::SystemTools(*path));
  if (!cleared.empty()) fmt::print("switched off the dead proxy {}\n", cleared);
  return {};
}

}  // namespace fenwa::service
