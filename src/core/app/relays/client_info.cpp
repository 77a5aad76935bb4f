#include "core/app/relays/client_info.h"

#include "core/app/relays/updater.h"

namespace fenwa::app {

Info ClientInfo(const tenant::Config& tenant, const panel::RemoteConfig& remote, const SupportOpen& support) {
  return {
      .AppName = tenant.AppName,
      .BrandColor = tenant.BrandColor,
      .Website = Website(tenant, remote),
      .PrivacyURL = remote.privacy_url,
      .TermsURL = remote.terms_url,
      .SupportURL = support.URL,
      .SupportKey = support.Key == support.URL ? "" : support.Key,
      .SupportHosts = support.Hosts,
      .SupportPins = support.Pins,
      .VersionName = tenant.VersionName,
      .VersionCode = tenant.VersionCode,
      .Deposit = !tenant.IsXboard(),
      .DownloadURL = UpdateURL(remote.mac.update_url),
  };
}

std::string Website(const tenant::Config& tenant, const panel::RemoteConfig& remote) {
  return remote.website.empty() ? tenant.Website : remote.website;
}

}  // namespace fenwa::app
