#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/environment.h"

namespace fenwa::testing {

struct SandboxOptions {
  std::string PanelType = "standard";  // Or "xboard".
  bool RunNodes = false;               // Otherwise the nodes are listed but refuse connections.
  std::string Address = "127.0.0.1";   // Where everything listens, and what every name resolves to.
  std::string TenantId = "sandbox";
  std::vector<std::string> Launcher{};  // Goes in front of the command, such as nsenter and its flags.
};

// A node of the subscription, or an exit proxy.
struct SandboxProxy {
  std::string Name;  // Also its name for Stop, Start and Connections.
  std::string Type;  // "ss", "trojan", "vmess", "vless", "socks5", "http", "hysteria2", "tuic" or "anytls".
  std::string Server;
  int Port = 0;
  std::string Username;
  std::string Password;

  void Describe(auto& field) {
    field("name", Name);
    field("type", Type);
    field("server", Server);
    field("port", Port);
    field("username", Username);
    field("password", Password);
  }
};

struct SandboxInfo {
  std::string Address;
  std::string Email;  // A customer with a plan, orders, tickets and so on.
  std::string Password;
  std::string CaFile;                  // For SSL_CERT_FILE.
  std::string Pin;                     // Of the key that every TLS server here uses.
  std::vector<std::string> PanelUrls;  // Of the listeners "panel" and "backup".
  std::string Website;                 // The provider's own site, with the payment page.
  std::string Resolver;                // Address and port of the DNS server, UDP and TCP.
  std::string SecureResolver;          // The same over TLS.
  // One web site, with "/", "/generate_204", "/echo" and "/bytes?count=N", under names that the
  // subscription sends through a node (plain and over TLS), sends direct, and blocks.
  std::string SiteUrl;
  std::string SecureSiteUrl;
  std::string DirectSiteUrl;
  std::string BlockedSiteUrl;
  int SitePort = 0;
  int EchoPort = 0;  // Echoes TCP and UDP.
  std::vector<SandboxProxy> Nodes;
  std::vector<SandboxProxy> Exits;  // SOCKS5, then HTTP.

  void Describe(auto& field) {
    field("address", Address);
    field("email", Email);
    field("password", Password);
    field("ca_file", CaFile);
    field("pin", Pin);
    field("panel_urls", PanelUrls);
    field("website", Website);
    field("resolver", Resolver);
    field("secure_resolver", SecureResolver);
    field("site_url", SiteUrl);
    field("secure_site_url", SecureSiteUrl);
    field("direct_site_url", DirectSiteUrl);
    field("blocked_site_url", BlockedSiteUrl);
    field("site_port", SitePort);
    field("echo_port", EchoPort);
    field("nodes", Nodes);
    field("exits", Exits);
  }
};

// How the web endpoints that match `Path` misbehave. Paths are shell patterns; panel endpoints go by their
// short name ("user/order/save", "client/subscribe", "user/*"), all others start with "/".
struct SandboxFault {
  std::string Path;
  std::string Listener{};  // Only on "panel", "backup", "site" or "secure-site".
  int Times = 0;           // Only this often; 0 for always.
  int Status = 0;          // With a status or a body, that is the answer and the endpoint does not run.
  std::optional<std::string> Body{};
  std::map<std::string, std::string> Headers{};
  int DelayMs = 0;
  bool Hold = false;  // The answer is made at once, but sent only when the fault is lifted.
  bool Lose = false;  // The endpoint runs, and the connection closes without an answer.
  bool Cut = false;   // Only half of the announced body is sent.

  void Describe(auto& field) {
    field("path", Path);
    field("listener", Listener);
    field("times", Times);
    field("status", Status);
    field("body", Body);
    field("headers", Headers);
    field("delay_ms", DelayMs);
    field("hold", Hold);
    field("lose", Lose);
    field("cut", Cut);
  }
};

// A web request, or a DNS query with its name as the path and its transport as the method.
struct SandboxRequest {
  std::string Listener;
  std::string Method;
  std::string Path;
  std::map<std::string, std::string> Params;   // The query and the form.
  std::map<std::string, std::string> Headers;  // With lower-case names.

  void Describe(auto& field) {
    field("listener", Listener);
    field("method", Method);
    field("path", Path);
    field("params", Params);
    field("headers", Headers);
  }
};

// A running provider (see sandbox/README.md) on free ports and in a folder of its own, both gone with this
// object. Whatever goes wrong throws, which fails the test. Safe to use from several threads.
class Sandbox {
 public:
  static constexpr const char* kOtherEmail = "new@example.test";  // Same password; has bought nothing.
  static constexpr const char* kEmailCode = "123456";

  explicit Sandbox(const SandboxOptions& options = {});

  const SandboxInfo& Info() const { return info_; }

  // Tenant settings that lead nowhere but here: the file, and its JSON text with the members of the JSON
  // object `overrides` put in.
  std::filesystem::path TenantFile() const;
  std::string TenantJson(std::string_view overrides = "{}") const;

  void Inject(const SandboxFault& fault);
  // Makes the endpoint answer {"data": <data>}.
  void Answer(const std::string& path, std::string_view data);
  // Ends the faults injected with exactly this path, or all of them, and lets held answers go.
  void Lift(std::string_view path = {});

  // The requests whose path matches the pattern, oldest first.
  std::vector<SandboxRequest> Received(std::string_view path) const;
  // Waits until at least `count` of them have arrived; false when they don't.
  [[nodiscard]] bool AwaitReceived(std::string_view path, size_t count = 1) const;
  void ForgetReceived();

  // `name` is a node, an exit, or "panel", "backup", "site", "secure-site", "dns" or "echo". A stopped one
  // refuses connections and cuts those it had.
  void Stop(std::string_view name);
  void Start(std::string_view name);
  int Connections(std::string_view name) const;  // TCP connections accepted so far.
  void SetNodeDelay(std::string_view name, std::chrono::milliseconds delay);
  void SkewClock(std::chrono::seconds skew);  // Of the Date header.

  // The panel's state (sandbox/panel/seed.py) as JSON text, by a path such as "user/balance",
  // "plans/0/show", "config/support" or "subscription/rules".
  std::string Get(std::string_view path) const;
  void Set(std::string_view path, std::string_view json);

  void RevokeSignIns();
  void ReplaceSubscription(std::string_view body);
  void Pay(std::string_view tradeNo);
  void AnswerTicket(int64_t id, std::string_view message);
  // Announces a release in "config/mac" and serves its package below "/download/". The tenant's code is 100.
  // The package is signed by the tenant's team unless `signature` gives its first line for the stand-in's
  // pkgutil ("signed-by: NAME", "signed-by-untrusted: NAME"), or is empty for none. It holds the tenant's
  // application at `versionCode` unless `bundle` says "IDENTIFIER VERSION", or is empty for none.
  void PublishRelease(int versionCode, int size = 1 << 20,
                      std::optional<std::string> signature = std::nullopt,
                      std::optional<std::string> bundle = std::nullopt);

 private:
  TempDir folder_;
  ChildProcess process_;
  SandboxInfo info_;
};

}  // namespace fenwa::testing
