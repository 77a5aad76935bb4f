#include "core/app/relays/package_version.h"

#include <re2/re2.h>

#include "base/defer.h"
#include "base/file.h"
#include "base/text.h"

namespace fenwa::app {
namespace {

constexpr Duration kExpandLimit = 60s;
// A PackageInfo lists the package's bundles; a longer one is not ours.
constexpr uintmax_t kLargestInfo = 1 << 20;

std::unexpected<Error> unreadable(std::string cause) {
  return std::unexpected(Error{.Message = "读不出安装包的版本，已删除", .Cause = std::move(cause)});
}

// The version of the bundle in one PackageInfo, or none.
std::optional<int64_t> versionIn(std::string_view info, std::string_view bundleId) {
  static const RE2 kBundle(R"re((<bundle\s[^>]*>))re");
  static const RE2 kIdentifier(R"re(\sCFBundleIdentifier="([^"]*)")re");
  static const RE2 kVersion(R"re(\sCFBundleVersion="(\d{1,18})")re");
  re2::StringPiece rest(info.data(), info.size());
  std::string element;
  while (RE2::FindAndConsume(&rest, kBundle, &element)) {
    std::string identifier;
    std::string version;
    if (RE2::PartialMatch(element, kIdentifier, &identifier) && identifier == bundleId &&
        RE2::PartialMatch(element, kVersion, &version)) {
      return ParseInt(version);
    }
  }
  return std::nullopt;
}

}  // namespace

Result<int64_t> PackageVersion(const Context& ctx, platform::Tools& tools, const std::string& package,
                               const std::filesystem::path& scratch, std::string_view bundleId) {
  const Defer removed([&] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  });
  const platform::Output output =
      tools.Run(ctx.WithTimeout(kExpandLimit), {platform::kPkgutil, {"--expand", package, scratch.string()}});
  if (!output.Status) return unreadable(output.Status.error().Message + "\n" + output.Combined());

  // A product archive holds its components' folders, a component package its PackageInfo alone.
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator entry(scratch, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry.depth() >= 1) entry.disable_recursion_pending();
    if (entry->path().filename() != "PackageInfo" ||
        !std::filesystem::is_regular_file(entry->symlink_status(error)) ||
        entry->file_size(error) > kLargestInfo) {
      continue;
    }
    const auto info = ReadFile(entry->path());
    if (!info) continue;
    if (const auto version = versionIn(*info, bundleId)) return *version;
  }
  return unreadable("no bundle " + std::string(bundleId) + " in the package");
}

}  // namespace fenwa::app
