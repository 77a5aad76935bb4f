#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fenwa::netx {

struct Settings {
  std::vector<std::string> PublicDNS;  // "address" or "address:port"
  std::vector<std::string> PublicDoH;  // "https://…/dns-query"
  std::vector<std::string> ClockURLs;
  std::vector<std::string> APIPins;   // base64 SHA-256 of a panel's public key
  std::vector<std::string> RootPEMs;  // trusted beside the system's roots
  std::filesystem::path ResolvConf = "/etc/resolv.conf";
};

}  // namespace fenwa::netx
