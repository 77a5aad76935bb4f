#include "core/app/connection/router_mode.h"

namespace fenwa::app {
namespace {

constexpr char kUnsupported[] = "只有 Linux 路由器支持";

}  // namespace

RouterState RouterMode::State() const {
  const Prefs prefs = preferences_.Get();
  return {.Reason = kUnsupported, .Mode = prefs.Router, .Way = prefs.RouterWay};
}

Result<> RouterMode::SetWay(std::string_view way) {
  if (way == "tproxy")
    return Refuse("这台路由器的系统不支持 TPROXY（缺 nft_tproxy 内核模块），请用自动或 TUN");
  if (!way.empty() && way != "tun") return Refuse("方式只能是自动、TUN 或 TPROXY");
  const Prefs changed = preferences_.Change([&](Prefs& prefs) { prefs.RouterWay = way; });
  return changed.Router.empty() ? Result<>() : connection_.Reconnect();
}

Result<> RouterMode::SetMode(std::string_view mode) {
  if (mode == "main" || mode == "bypass") return Refuse(kUnsupported);
  if (!mode.empty()) return Refuse("路由模式只能是主路由或旁路由");
  preferences_.Change([](Prefs& prefs) { prefs.Router.clear(); });
  return connection_.Reconnect();
}

}  // namespace fenwa::app
