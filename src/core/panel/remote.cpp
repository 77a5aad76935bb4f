#include "core/panel/remote.h"

#include <algorithm>

#include "base/url.h"
#include "core/panel/errors.h"

namespace fenwa::panel {
namespace {

constexpr std::string_view kCacheFile = "remote_config.json";

// Whether the address has the scheme, host and port of a panel domain: another port is another server.
bool fromPanel(const tenant::Config& tenant, const std::string& address) {
  const auto url = Url::Parse(address);
  return url && std::ranges::any_of(tenant.APIDomains, [&](const std::string& domain) {
           const auto panel = Url::Parse(domain);
           return panel && panel->Scheme == url->Scheme && panel->Host == url->Host &&
                  panel->PortOrDefault() == url->PortOrDefault();
         });
}

}  // namespace

Remote::Remote(const tenant::Config& tenant, netx::Stack& stack, Domains& domains, store::Store& store)
    : tenant_(tenant),
      stack_(stack),
      domains_(domains),
      store_(store),
      config_(
          json::Decode<RemoteConfig>(store.ReadProtected(kCacheFile).value_or("")).value_or(RemoteConfig{})) {
}

RemoteConfig Remote::Get() const {
  const std::lock_guard lock(mutex_);
  return config_;
}

Result<> Remote::Refresh(const Context& ctx) {
  if (tenant_.ConfigPath.empty()) return {};
  Error last{.Message = "no panel domain"};
  for (const std::string& domain : domains_.Candidates()) {
    Result<RemoteConfig> config = fetch(ctx, domain);
    if (config) {
      std::ignore = store_.WriteProtected(kCacheFile, json::Encode(*config));  // it is only a cache
      const std::lock_guard lock(mutex_);
      config_ = *std::move(config);
      return {};
    }
    last = config.error();
    if (ctx.Done()) break;
  }
  return Fail(last);
}

Result<RemoteConfig> Remote::fetch(const Context& ctx, const std::string& domain) {
  const netx::Outcome response =
      stack_.Do(ctx, {.URL = domain + tenant_.ConfigPath, .Timeout = 10s, .MaxBytes = 1 << 20});
  if (!response) {
    if (!ctx.Cancelled()) domains_.MarkBad(domain);
    return Fail(Unreachable(domain, response.error()));
  }
  if (!response->OK()) return Fail(RequestFailed(response->Status));
  const auto document = json::Parse(response->Body);
  if (!document || !document->is_object()) return Fail(NotPanelData(*response));
  auto config = json::FromValue<RemoteConfig>(*document);
  if (!config) return Fail(Malformed(config.error().Message));
  // A release is installed as root, and its digest is only as good as the way it came: over HTTPS, from the
  // tenant's own panel however the panel redirected.
  if (!response->Secure || !fromPanel(tenant_, response->URL)) config->mac = {};
  return config;
}

}  // namespace fenwa::panel
