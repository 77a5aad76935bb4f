#include "core/engine/outbound.h"

#include "proxy/engine/instance.h"

namespace fenwa::engine {

std::optional<Outbound> Outbound::Find(std::shared_ptr<proxy::Instance> instance, std::string tag) {
  if (!instance || !instance->HasOutbound(tag)) return {};
  return Outbound(std::move(instance), std::move(tag));
}

bool Outbound::Select(const std::string& member) const { return instance_->Select(tag_, member); }

std::string Outbound::Current() const { return instance_->Current(tag_).value_or(""); }

Result<uint16_t> Outbound::UrlTest(const Context& ctx, const std::string& url) const {
  return instance_->UrlTest(ctx, tag_, url);
}

Result<UniqueFd> Outbound::Dial(const Context& ctx, const HostPort& destination) const {
  return instance_->Dial(ctx, tag_, destination);
}

}  // namespace fenwa::engine
