#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/app/relays/support_chat.h"
#include "core/panel/remote_config.h"
#include "core/tenant/config.h"

namespace fenwa::app {

// What the desktop application shows of the tenant and of this build.
struct Info {
  std::string AppName;
  std::string BrandColor;
  std::string Website;
  std::string PrivacyURL;
  std::string TermsURL;
  std::string SupportURL;
  std::string SupportKey;  // The primary support page, when another one is in use
  std::vector<std::string> SupportHosts;
  std::vector<std::string> SupportPins;
  std::string VersionName;
  int64_t VersionCode = 0;
  bool Deposit = false;  // The balance can be topped up
  std::string DownloadURL;

  void Describe(auto& field) {
    field("app_name", AppName);
    field("brand_color", BrandColor);
    field("website", Website);
    field("privacy_url", PrivacyURL);
    field("terms_url", TermsURL);
    field("support_url", SupportURL);
    field("support_key", SupportKey, json::kOmitEmpty);
    field("support_hosts", SupportHosts, json::kOmitEmpty);
    field("support_pins", SupportPins, json::kOmitEmpty);
    field("version_name", VersionName);
    field("version_code", VersionCode);
    field("deposit", Deposit);
    field("download_url", DownloadURL);
  }
};

Info ClientInfo(const tenant::Config& tenant, const panel::RemoteConfig& remote, const SupportOpen& support);

// The provider's web site: the remote configuration's, else the tenant's.
std::string Website(const tenant::Config& tenant, const panel::RemoteConfig& remote);

}  // namespace fenwa::app
