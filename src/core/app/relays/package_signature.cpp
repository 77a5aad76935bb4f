#include "core/app/relays/package_signature.h"

#include <optional>

#include "base/text.h"

namespace fenwa::app {
namespace {

constexpr Duration kCheckLimit = 60s;

constexpr std::string_view kDistribution =
    "Status: signed by a developer certificate issued by Apple for distribution";
constexpr std::string_view kInstallerCertificate = "Developer ID Installer: ";

std::unexpected<Error> wrongSignature(std::string found) {
  return std::unexpected(Error{.Message = "安装包签名不对，已删除", .Cause = std::move(found)});
}

}  // namespace

Result<> CheckPackageSignature(const Context& ctx, platform::Tools& tools, const std::string& package,
                               std::string_view team) {
  const platform::Output output =
      tools.Run(ctx.WithTimeout(kCheckLimit), {platform::kPkgutil, {"--check-signature", package}});
  const std::string found = std::string(Trim(output.Combined()));
  if (!output.Status) {
    // An unsigned package makes the tool fail too, and says so.
    if (found.contains("Status: ")) return wrongSignature(found);
    return std::unexpected(Error{.Message = "无法检查安装包签名，已删除",
                                 .Cause = output.Status.error().Message + "\n" + found});
  }

  // The status speaks for the whole chain; the leaf, numbered 1, says who signed.
  bool distribution = false;
  bool inChain = false;
  std::optional<std::string_view> leaf;
  for (const std::string_view line : Split(output.Out, "\n")) {
    const std::string_view text = Trim(line);
    if (text == kDistribution) distribution = true;
    if (text == "Certificate Chain:") inChain = true;
    if (inChain && !leaf && text.starts_with("1. ")) leaf = text.substr(3);
  }
  const bool ours =
      leaf && leaf->starts_with(kInstallerCertificate) && leaf->ends_with(" (" + std::string(team) + ")");
  if (!distribution || !ours) return wrongSignature(found);
  return {};
}

}  // namespace fenwa::app
