#include "core/app/connection/connection.h"

#include <fmt/format.h>

#include "core/app/connection/engine_options.h"
#include "core/app/log_failure.h"
#include "core/app/nodes/node_servers.h"
#include "core/app/system/firewall.h"
#include "core/app/system/local_address.h"
#include "core/config/tags.h"
#include "platform/executable.h"
#include "protocol/error_kinds.h"

namespace fenwa::app {
namespace {

constexpr char kCacheFile[] = "cache.db";
constexpr int kPortAttempts = 5;

std::unexpected<Error> lanPortTaken(int port) {
  return Refuse(
      fmt::format("局域网共享端口 {} 已被其他程序占用，请在软件设置里换一个端口或关闭局域网共享", port));
}

}  // namespace

Connection::Connection(Machine& machine, store::Store& store, engine::Engine& engine, corelog::Log& log,
                       Sources sources, Failover& failover, AutoPick& autoPick)
    : machine_(machine),
      store_(store),
      engine_(engine),
      log_(log),
      sources_(std::move(sources)),
      failover_(failover),
      autoPick_(autoPick) {}

Result<> Connection::Connect(std::string_view node, std::string_view mode, bool tun) {
  sources_.Preferences.Change([&](Prefs& prefs) {
    prefs.Selected = node;
    prefs.Mode = mode;
    // The last choice is what the next start of the core takes.
    prefs.TUN = tun;
    prefs.TUNChosen = true;
  });
  if (tun && !machine_.Elevated) return Refuse("虚拟网卡模式需要管理员权限", protocol::kKindElevation);
  const std::lock_guard changing(changing_);
  return connectLocked(kConnectFailed);
}

Result<> Connection::ConnectSaved(const std::function<bool()>& stillWanted) {
  if (!sources_.Session.LoggedIn()) return Fail("not signed in");
  const std::lock_guard changing(changing_);
  if (Connected() || (stillWanted && !stillWanted())) return {};
  return connectLocked(kConnectFailed);
}

Result<> Connection::Reconnect(std::string_view failure) {
  const std::lock_guard changing(changing_);
  if (!Connected()) return {};
  return connectLocked(failure);
}

void Connection::Disconnect() {
  const std::lock_guard changing(changing_);
  engine_.Stop();
  afterStop();
}

bool Connection::SelectNode(const std::string& node) {
  return failover_.Overrule([&] {
    if (!Connected() || !select(node)) return false;
    sources_.Preferences.Change([&](Prefs& prefs) { prefs.Selected = node; });
    return true;
  });
}

void Connection::NetworkChanged() {
  machine_.Network.ResetDNS();
  machine_.Probes.ClearProbeCache();
  if (!Connected()) return;
  autoPick_.NetworkChanged();
  if (machine_.System.FollowNetwork(log_)) std::ignore = Reconnect("重新连接失败");
}

void Connection::BypassChanged() {
  const std::lock_guard changing(changing_);
  if (!Connected() || choices().TUN || started_.TUN) return;
  if (machine_.Network.Bypassing().value_or("") == started_.BindInterface) return;
  if (connectLocked(kConnectFailed)) log_.AppAt(corelog::Level::Info, "网络变化，已重新连接");
}

void Connection::PrewarmDNS() {
  if (Connected()) return;
  const Instant now = machine_.Clock.Steady();
  {
    const std::lock_guard lock(mutex_);
    if (prewarmedAt_ && now - *prewarmedAt_ < 1min) return;
    prewarmedAt_ = now;
  }
  if (const auto profile = sources_.Profile()) {
    machine_.Probes.Prewarm((*profile)->DNS, NodeServers((*profile)->Nodes));
  } else {
    machine_.Probes.Prewarm({}, {});
  }
}

int Connection::Port() const {
  const std::lock_guard lock(mutex_);
  return started_.MixedPort;
}

bool Connection::OurTunnel() const {
  std::unique_lock lock(mutex_);
  const bool tun = tun_;
  lock.unlock();
  return tun && engine_.Status().State != engine::kStopped;
}

std::string Connection::DNSChoice() const {
  const std::lock_guard lock(mutex_);
  return dnsChoice_;
}

Result<> Connection::CheckLanPort(int64_t port) const {
  if (port < 1 || port > 65535) return Refuse("端口号要在 1–65535 之间");
  std::unique_lock lock(mutex_);
  const bool ours = port == started_.LanPort;
  lock.unlock();
  if ((ours && Connected()) || LanPortFree(static_cast<int>(port))) return {};
  return Refuse(fmt::format("端口 {} 已被其他程序占用，请换一个端口", port));
}

// A tunnel that was refused stays saved. Trying it would cost the connection that runs.
Prefs Connection::choices() const {
  Prefs prefs = sources_.Preferences.Get();
  prefs.TUN &= machine_.Elevated;
  return prefs;
}

Result<> Connection::connectLocked(std::string_view failure) {
  auto connected = connect(choices());
  if (connected) return connected;
  if (connected.error().Message == engine::kBusy) {
    return Refuse("这台电脑上的另一个用户已经连接，请对方断开后再连接", protocol::kKindBusy);
  }
  LogFailure(log_, failure, connected.error());
  return connected;
}

Result<> Connection::connect(const Prefs& prefs) {
  const auto profile = sources_.Profile();
  if (!profile) return Fail(profile.error());
  MaskNodeServers(log_, (*profile)->Nodes);
  auto options = optionsFor(prefs, **profile);
  if (!options) return Fail(options.error());

  if (options->LanPort > 0) {
    if (!CheckLanPort(options->LanPort)) return lanPortTaken(options->LanPort);
    const auto program = platform::ExecutablePath();
    if (machine_.ServiceMode && program) AllowLanShare(machine_.Tools, log_, *program);
  }
  if (switchMode(**profile, *options)) return {};
  return restart(**profile, std::move(*options));
}

Result<config::Options> Connection::optionsFor(const Prefs& prefs, const sub::Profile& profile) {
  auto options = BaseOptions(machine_.Tenant, store_, profile, kCacheFile);
  if (!options) return options;
  options->Mode = prefs.Mode;
  options->Selected = prefs.Selected;
  options->TUN = prefs.TUN;
  options->Rules = profile.Rules;
  options->DirectDomains = sources_.OwnHosts();
  options->SystemDNS = machine_.Probes.SystemDNS();
  options->AutoSelector = true;
  options->AutoPick = autoPick_.Get().Pick;
  options->Debug = log_.Verbose();
  options->User = sources_.User;
  sources_.Advanced.ApplyTo(*options);
  if (!prefs.TUN) {
    // A running engine keeps its port, at which the system proxy points.
    if (Connected()) options->MixedPort = started_.MixedPort;
    machine_.Network.ResetBypass();
    options->BindInterface = machine_.Network.Bypassing().value_or("");
  }
  return options;
}

bool Connection::switchMode(const sub::Profile& profile, config::Options options) {
  if (!Connected()) return false;
  // A newer probe result is no reason to restart.
  options.DNS = started_.DNS;
  options.DirectDNS = started_.DirectDNS;
  auto document = config::Build(profile.Nodes, options);
  if (!document || !engine_.SwitchMode(std::move(*document), options.Mode)) return false;
  selectSaved();
  return true;
}

Result<> Connection::restart(const sub::Profile& profile, config::Options options) {
  ChooseDNS(machine_.Probes, profile, profile.Nodes, options);
  log_.ResetCore();
  std::unique_lock lock(mutex_);
  dnsChoice_ = DescribeDNS(options);
  tun_ = options.TUN;
  lock.unlock();

  if (auto started = startEngine(profile, options); !started) {
    if (!Connected()) afterStop();
    lock.lock();
    tun_ = started_.TUN;  // A document that was refused leaves the earlier engine running.
    const bool lanFailed = options.LanPort > 0 && started.error().Message.contains(config::kLanInbound);
    return lanFailed ? lanPortTaken(options.LanPort) : started;
  }
  lock.lock();
  started_ = std::move(options);
  lock.unlock();

  machine_.Network.ResetOwnRoute();
  selectSaved();
  autoPick_.AfterStart();
  if (started_.TUN) {
    machine_.System.UseTunnel(log_);
  } else {
    machine_.System.UseProxy(log_, started_.MixedPort);
  }
  machine_.ReleaseMemory.Trigger();
  return {};
}

Result<> Connection::startEngine(const sub::Profile& profile, config::Options& options) {
  if (!options.TUN && options.MixedPort == 0) options.MixedPort = FreeLocalPort();
  // Another program can take a port between its being found free and the engine's opening it.
  for (int attempt = 1;; ++attempt) {
    auto document = config::Build(profile.Nodes, options);
    if (!document) return Fail(document.error());
    auto started = engine_.Start(std::move(*document));
    if (started || attempt == kPortAttempts || !started.error().Message.contains(config::kMixedInbound))
      return started;
    options.MixedPort = FreeLocalPort();
  }
}

void Connection::afterStop() {
  failover_.Reset();
  machine_.Network.ResetOwnRoute();
  machine_.System.Restore(log_, [this] { return engine_.OtherActive(); });
  if (machine_.ServiceMode) store_.Remove(kCacheFile);
  machine_.ReleaseMemory.Trigger();
}

// Reads the choice anew, since SelectNode does not wait for a change in progress.
void Connection::selectSaved() {
  failover_.Overrule([this] { return select(sources_.Preferences.Get().Selected); });
}

bool Connection::select(const std::string& node) {
  const auto selector = engine_.Outbound(config::kProxy);
  return selector && (selector->Select(node) || selector->Select(config::kAuto));
}

}  // namespace fenwa::app
