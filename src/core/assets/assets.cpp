#include "core/assets/assets.h"

#include <mutex>

#include "base/file.h"
#include "base/text.h"

namespace fenwa::embedded {
std::string_view MainlandDomains();
std::string_view MainlandRanges();
std::string_view RootCertificates();
}  // namespace fenwa::embedded

namespace fenwa::assets {

Result<std::filesystem::path> InstallRuleSets(const std::filesystem::path& folder) {
  // A first connect and a test engine can come here together, and writers of one file must take turns.
  static std::mutex turn;
  const std::lock_guard lock(turn);
  if (auto made = MakePrivateDir(folder); !made) return Fail(made.error());
  for (const auto& [name, content] : {std::pair("geosite-cn.rules", embedded::MainlandDomains()),
                                      std::pair("geoip-cn.rules", embedded::MainlandRanges())}) {
    // Every connect comes here, and comparing is far quicker than a durable write.
    if (ReadFile(folder / name) == content) continue;
    if (auto written = WriteFileAtomic(folder / name, content); !written) return Fail(written.error());
  }
  return folder;
}

std::vector<std::string> RootPEMs() {
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  std::vector<std::string> pems;
  for (const auto entry : Split(embedded::RootCertificates(), kEnd)) {
    const size_t begin = entry.find("-----BEGIN");
    if (begin != std::string_view::npos) pems.push_back(std::string(entry.substr(begin)).append(kEnd));
  }
  return pems;
}

}  // namespace fenwa::assets
