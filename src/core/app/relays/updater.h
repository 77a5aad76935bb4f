#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "base/tasks.h"
#include "core/corelog/log.h"
#include "core/panel/remote.h"
#include "platform/tools.h"

namespace fenwa::app {

struct UpdateInfo {
  std::string CurrentName;
  int64_t CurrentCode = 0;
  bool Available = false;
  std::string VersionName;
  int64_t VersionCode = 0;
  bool Force = false;
  std::string Note;
  bool SHA256Checked = false;
  std::string State;  // "idle", "downloading", "ready" or "failed"
  int64_t Done = 0;
  int64_t Total = 0;  // -1 when the server does not say
  std::string Error;
  std::string Path;

  void Describe(auto& field) {
    field("current_name", CurrentName);
    field("current_code", CurrentCode);
    field("available", Available);
    field("version_name", VersionName, json::kOmitEmpty);
    field("version_code", VersionCode, json::kOmitEmpty);
    field("force", Force, json::kOmitEmpty);
    field("note", Note, json::kOmitEmpty);
    field("sha256_checked", SHA256Checked, json::kOmitEmpty);
    field("state", State);
    field("done", Done, json::kOmitEmpty);
    field("total", Total, json::kOmitEmpty);
    field("error", Error, json::kOmitEmpty);
    field("path", Path, json::kOmitEmpty);
  }
};

// The address in its normal form when it is an HTTPS one, else the empty text.
std::string UpdateURL(std::string_view address);

// Downloads the release that the remote configuration announces, and hands it to the system's installer.
// Only a whole package with the announced SHA-256, signed by the tenant's team, whose own application is
// newer than this one, is ever installed: the job gets a private copy, in a folder made afresh for that
// install, that was digested and checked after it was taken, and a package that fails is deleted. No install
// starts while the job of an earlier one is loaded. Without the tenant's team there is no release. A download
// that a later one supersedes is cancelled and changes nothing.
class Updater {
 public:
  Updater(const tenant::Config& tenant, panel::Remote& remote, netx::Stack& stack, platform::Tools& tools,
          corelog::Log& log, const std::filesystem::path& dataFolder)
      : tenant_(tenant),
        remote_(remote),
        stack_(stack),
        tools_(tools),
        log_(log),
        folder_(dataFolder / "updates"),
        installFolder_(dataFolder / "install") {}

  UpdateInfo Update() const;
  // Asks the tenant's servers first; when they don't answer, the last announcement stands.
  UpdateInfo Check(const Context& ctx);
  // Returns at once. Does nothing while the release downloads, nor once it is ready unless `again` is set.
  Result<> StartDownload(bool again);
  // Succeeds once launchd has the job: the installer replaces the core, so it must not be our child. Refused
  // while the job of an earlier install is loaded.
  Result<> Install(const Context& ctx);

 private:
  struct Download {
    int64_t Code = 0;
    std::string_view State{};
    int64_t Done = 0;
    int64_t Total = 0;
    std::string Error{};
    std::string Digest{};  // the announced SHA-256, once ready
  };

  std::optional<panel::Release> newerRelease() const;
  std::filesystem::path packagePath(int64_t code) const;
  Download download() const;
  void setDownload(Download download);
  void run(const Context& ctx, const panel::Release& release);
  Result<std::filesystem::path> checkedCopy(const Context& ctx, const Download& ready) const;
  void fail(int64_t code, const Error& error, std::string_view description = "下载更新失败");

  const tenant::Config& tenant_;
  panel::Remote& remote_;
  netx::Stack& stack_;
  platform::Tools& tools_;
  corelog::Log& log_;
  const std::filesystem::path folder_;
  const std::filesystem::path installFolder_;  // holds a folder for each copy that launchd installs

  mutable std::once_flag offNoted_;
  mutable std::mutex mutex_;
  Download download_;

  std::mutex startMutex_;  // Taken before mutex_; guards task_ and both folders.
  std::optional<Tasks> task_;
};

}  // namespace fenwa::app
