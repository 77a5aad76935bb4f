#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fields.h"
#include "base/result.h"
#include "base/time.h"

namespace fenwa::tenant {

// The settings that make a build one provider's own product; docs/tenant-settings.md describes each key.
// The defaults of LatencyURL, RemoteDNS and the three public lists reach the internet: tests replace them.
struct Config {
  std::string TenantID;
  std::string AppName;
  std::string Slogan;
  std::string BrandColor;
  std::string Website;
  std::string SupportType;
  std::string SupportValue;
  std::string VersionName;
  int64_t VersionCode = 0;
  std::string UpdateTeamID;  // the Apple team that signs the installer packages; none turns self-update off

  std::string PanelType;
  std::vector<std::string> APIDomains;  // base addresses, without a trailing "/"
  std::string APIPath = "/api/v1";      // empty, or with a leading and no trailing "/"
  std::string ConfigPath;               // the same; empty when the tenant has no remote configuration
  std::vector<std::string> APIPins;     // base64 SHA-256 of a leaf certificate's public key
  std::vector<std::string> SubscribeURLs;
  std::string SubscribeUserAgent = "clash";  // the word by which panels choose the YAML format

  std::string LatencyURL = "https://www.gstatic.com/generate_204";
  int64_t LatencyTimeoutMs = 5000;
  double LatencyDivisor = 1;

  // An empty list means none. A resolver is an IP address, with or without a port.
  std::vector<std::string> PublicDNS = {"223.5.5.5", "119.29.29.29", "1.1.1.1", "8.8.8.8"};
  std::vector<std::string> PublicDoH = {"https://223.5.5.5/dns-query", "https://1.12.12.12/dns-query",
                                        "https://1.1.1.1/dns-query"};
  std::string RemoteDNS = "1.1.1.1";  // asked through the node about names that may go through it
  std::vector<std::string> ClockURLs = {"http://www.apple.com/", "http://www.baidu.com/",
                                        "http://www.cloudflare.com/"};

  std::string Logo;  // the bytes of "logo.png"; empty without one

  bool IsXboard() const;
  Duration LatencyTimeout() const { return std::chrono::milliseconds(LatencyTimeoutMs); }

  void Describe(auto& field) {
    field("tenant_id", TenantID, json::kRequired);
    field("app_name", AppName, json::kRequired);
    field("slogan", Slogan);
    field("brand_color", BrandColor);
    field("website", Website);
    field("support_type", SupportType);
    field("support_value", SupportValue);
    field("version_name", VersionName);
    field("version_code", VersionCode);
    field("update_team_id", UpdateTeamID);
    field("panel_type", PanelType);
    field("api_domains", APIDomains, json::kRequired);
    field("api_path", APIPath);
    field("config_path", ConfigPath);
    field("api_pins", APIPins);
    field("subscribe_urls", SubscribeURLs);
    field("subscribe_user_agent", SubscribeUserAgent);
    field("latency_url", LatencyURL);
    field("latency_timeout_ms", LatencyTimeoutMs);
    field("latency_divisor", LatencyDivisor);
    field("public_dns", PublicDNS);
    field("public_doh", PublicDoH);
    field("remote_dns", RemoteDNS);
    field("clock_urls", ClockURLs);
  }
};

// Reads, checks and normalises settings. The error is one line that names the key.
Result<Config> Parse(std::string_view text);

// The settings and logo built into this program, else "tenant.windows.json" and "logo.png" beside it.
Result<Config> Load();

}  // namespace fenwa::tenant
