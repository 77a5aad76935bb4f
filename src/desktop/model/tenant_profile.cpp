/*
 * Loads the tenant's details and logo from the core, and keeps the download and website links in
 * the settings so that a reinstall link can be given without the core.
 */
#include "desktop/model/tenant_profile.h"

#include "desktop/i18n/format.h"
#include "desktop/model/links.h"

namespace fenwa::desktop {

QString TenantProfile::reinstallURL() const {
  // The download link is tried first; a stored value that webURL does not accept is passed over in
  // favour of the website.
  for (const auto& setting : {setting::kReinstallDownloadUrl, setting::kReinstallWebsite}) {
    if (const QString link = settings_.get(setting); webURL(link)) return link;
  }
  return {};
}

Task<> TenantProfile::load(Hello hello) {
  hello_ = hello;
  const auto info = co_await attempt(core_.info());
  if (info) {
    info_ = *info;
    rememberLink(setting::kReinstallDownloadUrl, info->download_url);
    rememberLink(setting::kReinstallWebsite, info->website);
    emit infoLoaded();
  }
  const QByteArray logo = co_await core_.logo();
  if (!logo.isEmpty()) logo_ = QImage::fromData(logo);
}

// An empty link never erases the last good one.
void TenantProfile::rememberLink(const Setting<QString>& setting, const QString& link) {
  const QString trimmed = Format::withoutEdgeSpaces(link);
  if (!trimmed.isEmpty()) settings_.set(setting, trimmed);
}

}  // namespace fenwa::desktop
