#include "core/tenant/config.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/file.h"
#include "base/ip.h"
#include "base/json.h"
#include "base/text.h"
#include "base/url.h"
#include "platform/executable.h"

namespace fenwa::embedded {
std::string_view TenantSettings();
std::string_view TenantLogo();
}  // namespace fenwa::embedded

namespace fenwa::tenant {
namespace {

// The identifier becomes part of folder and socket paths, and a socket path is short.
bool isIdentifier(std::string_view text) {
  return !text.empty() && text.size() <= 32 &&
         std::ranges::all_of(text, [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

// Apple's team identifiers are ten capital letters and digits.
bool isTeamID(std::string_view text) {
  return text.size() == 10 &&
         std::ranges::all_of(text, [](unsigned char c) { return std::isupper(c) || std::isdigit(c); });
}

bool isWebAddress(std::string_view text) { return Url::Parse(text).value_or(Url{}).IsHttp(); }
bool isSecureAddress(std::string_view text) { return Url::Parse(text).value_or(Url{}).Scheme == "https"; }
bool isPin(std::string_view text) { return Base64Decode(text).value_or("").size() == crypto::kKeySize; }

bool isResolver(std::string_view text) {
  const auto server = HostPort::Parse(text, 53);
  return server && IP::Parse(server->Host);
}

std::string rooted(std::string_view path) {
  path = Trim(Trim(path), "/");
  return path.empty() ? "" : "/" + std::string(path);
}

void normalise(Config& config) {
  const Config defaults;
  for (auto& domain : config.APIDomains) domain = std::string(TrimSuffix(Trim(domain), "/"));
  config.APIPath = rooted(config.APIPath);
  config.ConfigPath = rooted(config.ConfigPath);
  if (config.SubscribeUserAgent.empty()) config.SubscribeUserAgent = defaults.SubscribeUserAgent;
  if (config.LatencyURL.empty()) config.LatencyURL = defaults.LatencyURL;
  if (config.LatencyTimeoutMs < 500 || config.LatencyTimeoutMs > 30'000)
    config.LatencyTimeoutMs = defaults.LatencyTimeoutMs;
  if (config.LatencyDivisor <= 0) config.LatencyDivisor = defaults.LatencyDivisor;
}

Result<> check(const Config& config) {
  using std::ranges::all_of;
  const struct {
    std::string_view Key;
    bool Valid;
    std::string_view Expected;
  } checks[] = {
      {"tenant_id", isIdentifier(config.TenantID), R"(1 to 32 letters, digits, "-" and "_")"},
      {"app_name", !Trim(config.AppName).empty(), "a name"},
      {"update_team_id", config.UpdateTeamID.empty() || isTeamID(config.UpdateTeamID),
       "ten capital letters and digits"},
      {"api_domains", !config.APIDomains.empty() && all_of(config.APIDomains, isWebAddress),
       "one or more http or https addresses"},
      {"api_pins", all_of(config.APIPins, isPin), "base64 SHA-256 digests"},
      {"subscribe_urls", all_of(config.SubscribeURLs, isWebAddress), "http or https addresses"},
      {"latency_url", isWebAddress(config.LatencyURL), "an http or https address"},
      {"public_dns", all_of(config.PublicDNS, isResolver), "IP addresses, with or without a port"},
      {"public_doh", all_of(config.PublicDoH, isSecureAddress), "https addresses"},
      {"remote_dns", isResolver(config.RemoteDNS), "an IP address, with or without a port"},
      {"clock_urls", all_of(config.ClockURLs, isWebAddress), "http or https addresses"},
  };
  for (const auto& [key, valid, expected] : checks) {
    if (!valid) return Fail(fmt::format("{}: expected {}", key, expected));
  }
  return {};
}

Result<Config> withLogo(Result<Config> config, std::string_view logo) {
  if (config) config->Logo = logo;
  return config;
}

}  // namespace

bool Config::IsXboard() const { return EqualFold(PanelType, "xboard"); }

Result<Config> Parse(std::string_view text) {
  auto config = json::Decode<Config>(TrimPrefix(text, "\xEF\xBB\xBF"));
  if (!config) return Fail("tenant settings", config.error());
  normalise(*config);
  if (auto valid = check(*config); !valid) return Fail("tenant settings", valid.error());
  return config;
}

Result<Config> Load() {
  if (!embedded::TenantSettings().empty())
    return withLogo(Parse(embedded::TenantSettings()), embedded::TenantLogo());

  const auto executable = platform::ExecutablePath();
  if (!executable) return Fail("tenant settings", executable.error());
  const auto folder = std::filesystem::path(*executable).parent_path();
  const auto text = ReadFile(folder / "tenant.windows.json");
  if (!text) return Fail("tenant settings", text.error());
  return withLogo(Parse(*text), ReadFile(folder / "logo.png").value_or(""));
}

}  // namespace fenwa::tenant
