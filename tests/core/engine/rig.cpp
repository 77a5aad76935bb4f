#include "rig.h"

#include <fmt/format.h>

#include "base/file.h"
#include "base/text.h"
#include "core/assets/assets.h"
#include "core/config/tags.h"
#include "support/expect.h"
#include "support/network.h"

namespace fenwa::testing {
namespace {

SandboxOptions withNodes(SandboxOptions options) {
  options.RunNodes = true;
  return options;
}

sub::Node nodeAt(Sandbox& sandbox, std::string_view server, const std::string& tag) {
  const SandboxProxy& listed = *std::ranges::find(sandbox.Info().Nodes, server, &SandboxProxy::Server);
  sandbox.SetNodeDelay(listed.Name, 0ms);
  const bool trojan = listed.Type == "trojan";
  return {{.Tag = tag, .Region = tag},
          {.Type = trojan ? "trojan" : "shadowsocks",
           .Tag = tag,
           .Server = listed.Server,
           .ServerPort = listed.Port,
           .Password = listed.Password,
           .Method = "aes-128-gcm",
           .Tls = {.Enabled = trojan}}};
}

}  // namespace

Rig::Rig(SandboxOptions where)
    : World(withNodes(std::move(where))),
      Nodes{nodeAt(World, "hk1.nodes.test", "HK"), nodeAt(World, "ca1.nodes.test", "CA"),
            nodeAt(World, "hk2.nodes.test", "TLS")},
      Options{.Selected = "HK",
              .RuleSetDir = Must(assets::InstallRuleSets(Folder / "rules")),
              .DirectDNS = World.Info().Resolver,
              .URLTest = SiteAt("probe.example.test") + "/generate_204",
              .ExtraRoots = {Must(ReadFile(World.Info().CaFile))},
              .MixedPort = FreePort(),
              .CacheFile = Folder / "cache.db",
              .AutoSelector = true} {}

proxy::Options Rig::Document() const { return Must(config::Build(Nodes, Options)); }

void Rig::Start() { Must(Engine.Start(Document())); }

std::string Rig::Fetch(const std::string& url, std::vector<std::string> flags) const {
  flags.insert(flags.begin(),
               {"curl", "--silent", "--max-time", "50", "--output", "/dev/null", "--write-out",
                "%{http_code}", "--cacert", World.Info().CaFile, "--noproxy", "", "--proxy",
                Options.TUN ? "" : fmt::format("socks5h://127.0.0.1:{}", Options.MixedPort), url});
  ChildProcess curl(flags);
  curl.Wait();
  return curl.Output();
}

std::string Rig::RouteOf(const std::string& url, std::vector<std::string> flags) const {
  if (Fetch(url, std::move(flags)) != "200") return "failed";
  auto [all, closed] = Engine.Connections();
  all.insert(all.end(), closed.begin(), closed.end());
  if (all.empty()) return "untracked";
  auto chain = std::ranges::max_element(all, {}, &proxy::ConnectionInfo::Start)->Chain;
  if (chain.back() == config::kDirect) return "direct";
  std::erase_if(chain, [](const std::string& tag) { return tag.starts_with(config::kOwnPrefix); });
  return Join(chain, " ");
}

std::string Rig::SiteAt(std::string_view host) const {
  return fmt::format("http://{}:{}", host, World.Info().SitePort);
}

std::vector<std::string> Rig::Lookups(std::string_view name) const {
  std::vector<std::string> transports;
  for (const SandboxRequest& request : World.Received(name)) transports.push_back(request.Method);
  return transports;
}

}  // namespace fenwa::testing
