#pragma once

#include <string>
#include <vector>

#include "core/panel/num.h"

namespace fenwa::panel {

struct SupportConfig {
  std::string type;  // "crisp" or "chatwoot"
  std::string website_id;
  std::string base_url;
  std::string token;
  std::vector<std::string> backup_urls;

  void Describe(auto& field) {
    field("type", type);
    field("website_id", website_id);
    field("base_url", base_url);
    field("token", token);
    field("backup_urls", backup_urls);
  }
};

struct Release {
  std::string version_name;
  Num version_code;
  Num force_update;  // a flag
  std::string update_url;
  std::string update_note;
  std::string sha256;

  void Describe(auto& field) {
    field("version_name", version_name);
    field("version_code", version_code);
    field("force_update", force_update);
    field("update_url", update_url);
    field("update_note", update_note);
    field("sha256", sha256);
  }
};

// What the tenant can change without shipping a new client.
struct RemoteConfig {
  std::string website;
  std::string invite_domain;
  std::string privacy_url;
  std::string terms_url;
  std::string subscribe_domain;  // another server for the subscription
  Num node_update_interval;      // minutes
  SupportConfig support;
  Release mac;  // empty unless the configuration came over HTTPS from a panel host

  void Describe(auto& field) {
    field("website", website);
    field("invite_domain", invite_domain);
    field("privacy_url", privacy_url);
    field("terms_url", terms_url);
    field("subscribe_domain", subscribe_domain);
    field("node_update_interval", node_update_interval);
    field("support", support);
    field("mac", mac);
  }
};

}  // namespace fenwa::panel
