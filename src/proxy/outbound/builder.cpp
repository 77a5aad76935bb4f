#include "proxy/outbound/builder.h"

#include <map>
#include <set>

#include "proxy/engine/runtime.h"
#include "proxy/outbound/types.h"

namespace fenwa::proxy {
namespace {

constexpr std::pair<std::string_view, MadeOutbound (*)(const OutboundOptions&, Runtime&)> kTypes[] = {
    {"direct", NewDirect}, {"block", NewBlock}, {"selector", NewSelector},       {"urltest", NewUrlTestGroup},
    {"socks", NewSocks},   {"http", NewHttp},   {"shadowsocks", NewShadowsocks}, {"trojan", NewTrojan},
    {"vmess", NewVmess},   {"vless", NewVless}, {"hysteria2", NewHysteria2},     {"tuic", NewTuic},
    {"anytls", NewAnyTls}};

MadeOutbound make(const OutboundOptions& options, Runtime& runtime) {
  for (const auto& [type, factory] : kTypes) {
    if (type == options.Type) return factory(options, runtime);
  }
  const auto registered = runtime.Host.OutboundTypes.find(options.Type);
  if (registered == runtime.Host.OutboundTypes.end()) return Fail("unknown type " + options.Type);
  return registered->second(options, runtime);
}

class Builder {
 public:
  explicit Builder(Runtime& runtime) : runtime_(runtime) {}

  Result<> BuildAll() {
    for (const OutboundOptions& options : runtime_.Document.Outbounds) {
      if (!described_.emplace(options.Tag, &options).second) return Fail("duplicate outbound " + options.Tag);
    }
    for (const OutboundOptions& options : runtime_.Document.Outbounds) {
      if (const auto built = build(options.Tag); !built) return built;
    }
    return {};
  }

 private:
  Result<> build(const std::string& tag) {
    if (runtime_.FindOutbound(tag)) return {};
    const auto described = described_.find(tag);
    if (described == described_.end()) return Fail("unknown outbound " + tag);
    if (!begun_.insert(tag).second) return Fail("outbound " + tag + " leads back to itself");

    const OutboundOptions& options = *described->second;
    std::vector<std::string> needed = options.Members;
    if (!options.Detour.empty()) needed.push_back(options.Detour);
    for (const std::string& other : needed) {
      if (const auto built = build(other); !built) return built;
    }
    auto outbound = make(options, runtime_);
    if (!outbound) return Fail("outbound " + tag, outbound.error());
    runtime_.Outbounds.emplace(tag, std::move(*outbound));
    return {};
  }

  Runtime& runtime_;
  std::map<std::string_view, const OutboundOptions*> described_;
  std::set<std::string> begun_;
};

}  // namespace

Result<> BuildOutbounds(Runtime& runtime) { return Builder(runtime).BuildAll(); }

}  // namespace fenwa::proxy
