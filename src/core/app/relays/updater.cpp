#include "core/app/relays/updater.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>

#include <fmt/format.h>

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/file.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "base/url.h"
#include "core/app/log_failure.h"
#include "core/app/relays/package_signature.h"
#include "core/app/relays/package_version.h"
#include "core/netx/download.h"
#include "protocol/names.h"

namespace fenwa::app {
namespace {

constexpr std::string_view kIdle = "idle";
constexpr std::string_view kDownloading = "downloading";
constexpr std::string_view kReady = "ready";
constexpr std::string_view kFailed = "failed";

constexpr Duration kRefreshLimit = 30s;
constexpr Duration kDownloadLimit = 2h;
constexpr size_t kCopyPiece = 256 << 10;

// The package and the job's label arrive as arguments, so that neither is ever read as shell text. The job
// removes itself, or launchd would run it again.
constexpr const char* kInstallScript =
    R"(/usr/sbin/installer -pkg "$1" -target / >/dev/null 2>&1; /bin/launchctl remove "$2")";

Result<> recreateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error) return FailErrno(folder.string(), error.value());
  return MakePrivateDir(folder);
}

std::unexpected<Error> cannotCopy(std::string_view what, int number = errno) {
  return std::unexpected(
      Error{.Message = "无法复制安装包，已删除", .Cause = FailErrno(what, number).error().Message});
}

// Copies what the descriptor reads to a new file, and answers the SHA-256 of the bytes copied.
Result<std::string> copyDigested(int source, const std::filesystem::path& to) {
  const UniqueFd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!target) return cannotCopy(to.native());
  crypto::Sha256Stream digest;
  std::string piece(kCopyPiece, '\0');
  for (;;) {
    // NOLINTNEXTLINE(clang-analyzer-unix.BlockInCriticalSection): an install and a download take turns.
    const ssize_t count = ::read(source, piece.data(), piece.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return cannotCopy("read");
    if (count == 0) break;
    const std::string_view bytes(piece.data(), static_cast<size_t>(count));
    digest.Update(bytes);
    if (!WriteAll(target.Get(), bytes)) return cannotCopy("write");
  }
  if (::fsync(target.Get()) != 0) return cannotCopy("sync");
  return digest.Finish();
}

}  // namespace

std::string UpdateURL(std::string_view address) {
  const auto url = Url::Parse(Trim(address));
  if (!url || url->Scheme != "https") return {};
  return url->Origin() + url->Target() + (url->Fragment.empty() ? "" : "#" + url->Fragment);
}

UpdateInfo Updater::Update() const {
  UpdateInfo info;
  info.CurrentName = tenant_.VersionName;
  info.CurrentCode = tenant_.VersionCode;
  info.State = kIdle;
  const auto release = newerRelease();
  if (!release) return info;

  info.Available = true;
  info.VersionCode = release->version_code.Int();
  info.VersionName = release->version_name.empty() ? std::to_string(info.VersionCode) : release->version_name;
  info.Force = release->force_update.Int() != 0;
  info.Note = release->update_note;
  if (const auto known = download(); known.Code == info.VersionCode && !known.State.empty()) {
    info.State = known.State;
    info.Done = known.Done;
    info.Total = known.Total;
    info.Error = known.Error;
    info.SHA256Checked = known.State == kReady;
    if (known.State == kReady) info.Path = packagePath(known.Code);
  }
  return info;
}

UpdateInfo Updater::Check(const Context& ctx) {
  std::ignore = remote_.Refresh(ctx.WithTimeout(kRefreshLimit));
  return Update();
}

Result<> Updater::StartDownload(bool again) {
  const std::lock_guard starting(startMutex_);
  const auto release = newerRelease();
  if (!release) return Fail("已是最新版本");
  if (Trim(release->sha256).empty()) return Fail("远程配置的 darwin 对象缺少 sha256，无法自动更新");
  const int64_t code = release->version_code.Int();
  const auto known = download();
  if (known.Code == code && (known.State == kDownloading || (known.State == kReady && !again))) return {};

  // The earlier download is cancelled and over before this one touches the state or the folder.
  task_.emplace();
  setDownload({code, kDownloading});
  if (const auto folder = recreateFolder(folder_); !folder) {
    fail(code, folder.error());
  } else if (!task_->Go([this, release](const Context& ctx) { run(ctx, *release); })) {
    fail(code, Fail("no thread for the download").error());
  }
  return {};
}

Result<> Updater::Install(const Context& ctx) {
  const std::lock_guard installing(startMutex_);
  const auto known = download();
  // What the user is offered is the newest release: a package of an earlier one is not its download.
  const auto release = newerRelease();
  if (known.State != kReady || (release && release->version_code.Int() != known.Code)) {
    return Fail("更新还没下载完成");
  }

  // The job removes itself once the installer is done; until then it holds its package. "list" looks in the
  // domain where "submit" puts it, the system's for root and the user's otherwise.
  const std::string label = protocol::BundleId(tenant_.TenantID) + ".update";
  if (tools_.Run(ctx, {platform::kLaunchctl, {"list", label}}).Status) {
    return Fail("上一次更新还在安装，请等它装完");
  }
  const auto package = checkedCopy(ctx, known);
  if (!package) {
    std::error_code ignored;
    std::filesystem::remove(packagePath(known.Code), ignored);
    std::filesystem::remove_all(installFolder_, ignored);
    fail(known.Code, package.error(), "安装更新失败");
    return Fail(package.error());
  }
  const auto submitted = tools_.Run(
      ctx, {platform::kLaunchctl,
            {"submit", "-l", label, "--", "/bin/sh", "-c", kInstallScript, "sh", *package, label}});
  if (!submitted.Status) return Fail("启动安装失败：" + submitted.Status.error().Message);
  return {};
}

// The downloaded package lies where the user may be able to change it. It is read once, through one
// descriptor, into a folder made afresh beside it, which no other user can change: the data folder is the
// core's own, root's in the root service. The digest and the signature are checked on that copy, and the job
// is given exactly that copy.
Result<std::filesystem::path> Updater::checkedCopy(const Context& ctx, const Download& ready) const {
  const std::filesystem::path downloaded = packagePath(ready.Code);
  // Not blocking, or a named pipe put in its place would hold the open.
  const UniqueFd source(::open(downloaded.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat file{};
  if (!source || ::fstat(source.Get(), &file) != 0 || !S_ISREG(file.st_mode)) return Fail("安装包位置不对");

  // No job is loaded, so the folders of earlier installs are of no use to anyone.
  std::error_code error;
  std::filesystem::remove_all(installFolder_, error);
  if (error) return cannotCopy(installFolder_.native(), error.value());
  // A folder that someone else made first is not taken over.
  if (::mkdir(installFolder_.c_str(), 0700) != 0) return cannotCopy(installFolder_.native());
  // Each install has a folder of its own, made afresh.
  std::string unique = (installFolder_ / "XXXXXX").native();
  if (!::mkdtemp(unique.data())) return cannotCopy(unique);
  const std::filesystem::path folder = unique;
  std::filesystem::path copy = folder / downloaded.filename();
  const auto digest = copyDigested(source.Get(), copy);
  if (!digest) return Fail(digest.error());
  if (*digest != HexDecode(ready.Digest)) return Fail("安装包校验失败（和远程配置里的 sha256 不一致）");
  if (auto signature = CheckPackageSignature(ctx, tools_, copy, tenant_.UpdateTeamID); !signature) {
    return Fail(signature.error());
  }
  // A signed older build, announced as new, would take the computer back to its faults.
  const auto version =
      PackageVersion(ctx, tools_, copy, folder / "expanded", protocol::BundleId(tenant_.TenantID));
  if (!version) return Fail(version.error());
  if (*version <= tenant_.VersionCode) {
    return std::unexpected(Error{
        .Message = "安装包的版本不比正在用的新，已删除",
        .Cause = fmt::format("the package holds version {}, this is {}", *version, tenant_.VersionCode)});
  }
  return copy;
}

std::optional<panel::Release> Updater::newerRelease() const {
  auto release = remote_.Get().mac;
  release.update_url = UpdateURL(release.update_url);
  if (release.version_code.Int() <= tenant_.VersionCode || release.update_url.empty()) return std::nullopt;
  if (tenant_.UpdateTeamID.empty()) {
    std::call_once(offNoted_, [&] {
      log_.AppAt(
          corelog::Level::Warn,
          fmt::format("不提供版本 {}：租户设置没有 update_team_id，无法核对安装包的签名，自动更新已关闭",
                      release.version_code.Int()));
    });
    return std::nullopt;
  }
  return release;
}

std::filesystem::path Updater::packagePath(int64_t code) const {
  return folder_ / fmt::format("setup-{}.pkg", code);
}

Updater::Download Updater::download() const {
  const std::lock_guard lock(mutex_);
  return download_;
}

void Updater::setDownload(Download download) {
  const std::lock_guard lock(mutex_);
  download_ = std::move(download);
}

void Updater::run(const Context& ctx, const panel::Release& release) {
  const int64_t code = release.version_code.Int();
  const auto path = packagePath(code);
  const auto result = netx::DownloadFile(
      stack_, ctx.WithTimeout(kDownloadLimit), std::array{release.update_url}, Trim(release.sha256), path,
      /*panelRoute=*/true,
      [&](int64_t done, int64_t total) { setDownload({code, kDownloading, done, total}); });
  if (ctx.Cancelled()) return;

  if (result) {
    std::error_code error;
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path, error));
    setDownload({code, kReady, size, size, {}, std::string(Trim(release.sha256))});
  } else if (result.error().Message.contains("sha256")) {
    fail(code, Fail("安装包校验失败（和远程配置里的 sha256 不一致）").error());
  } else {
    fail(code, result.error());
  }
}

void Updater::fail(int64_t code, const Error& error, std::string_view description) {
  LogFailure(log_, description, error);
  const auto last = download();
  setDownload({code, kFailed, last.Done, last.Total, error.Message});
}

}  // namespace fenwa::app
