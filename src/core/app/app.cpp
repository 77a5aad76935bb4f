#include "core/app/app.h"

#include <fmt/format.h>

#include "core/app/connection/own_traffic.h"
#include "core/app/system/network_report.h"
#include "core/config/tags.h"
#include "platform/executable.h"

namespace fenwa::app {
namespace {

using corelog::Level;

constexpr char kHelloFile[] = "tls_hello.json";

std::string wrongClockWarning(Duration skew) {
  return fmt::format(
      "这台设备的系统时间不对（比实际{} {}）：已按网络时间连接；"
      "本机的网页可能打不开，请打开系统设置里的「自动设置时间」",
      skew < 0s ? "快" : "慢", netx::FormatSkew(skew));
}

std::vector<platform::Interface> interfaces() {
  return platform::Interfaces().value_or(std::vector<platform::Interface>());
}

}  // namespace

App::App(Machine& machine, store::Store& store, engine::Engine& engine, corelog::Log& log,
         std::optional<uid_t> user)
    : machine_(machine),
      engine_(engine),
      log_(log),
      session_(store),
      domains_(machine.Tenant, store, machine.Clock),
      api_(machine.Tenant, machine.Network, domains_, [this] { return session_.Token(); }),
      remote_(machine.Tenant, machine.Network, domains_, store),
      repo_(machine.Tenant, store, machine.Network, api_, remote_, machine.Clock,
            [&log](const std::string& text) { log.AppAt(Level::Warn, text); }),
      preferences_(store),
      advanced_(store),
      rules_(advanced_, profileSource(), [this] { return repo_.State().Nodes; }),
      nodes_(machine, store, engine, log),
      autoPick_(store, session_, profileSource(), nodes_, log, machine.Clock),
      failover_(preferences_, nodes_, log, machine.Clock),
      connection_(machine, store, engine, log,
                  {session_, preferences_, advanced_, profileSource(), [this] { return ownHosts(); }, user},
                  failover_, autoPick_),
      router_(preferences_, connection_),
      latency_(machine.Tenant, profileSource(), DirectPingNetwork(machine, engine, connection_), nodes_,
               autoPick_, log, machine.Clock),
      updates_(repo_, api_, session_, nodes_, log, machine.Clock, [this] { afterNodesChanged(); }),
      clearedProxy_(machine.System),
      accounts_(machine.Tenant, api_, machine.Network, session_, log, nodeRefresh()),
      shop_(machine.Tenant, api_, remote_, machine.Network, session_, nodeRefresh()),
      wallet_(machine.Tenant, api_, remote_, session_, nodeRefresh()),
      helpdesk_(api_, session_),
      supportChat_(machine.Tenant, remote_, machine.Network, machine.Clock),
      updater_(machine.Tenant, remote_, machine.Network, machine.Tools, log, store.Dir()),
      alarms_(
          log,
          [this] {
            updates_.NoteProxyFailure();
            autoPick_.NoteProxyFailure();
          },
          [&machine](const Context& ctx) { machine.Network.SyncClock(ctx); }) {
  log.SetLatencyURL(machine.Tenant.LatencyURL);
  // In this order a connect that still found the nodes is followed by the disconnect.
  session_.OnSignOut([this] {
    repo_.Clear();
    connection_.Disconnect();
  });
  machine.Hello.SetPersistence(store.Read(kHelloFile).value_or(""),
                               [&store](std::string_view state) { return store.Write(kHelloFile, state); });
  machine.Hello.SetLogger([&log](const std::string& text) { log.Note(Level::Warn, text); });
  hooks_.push_back(
      machine.Network.OnSkew([&log](Duration skew) { log.AppAt(Level::Warn, wrongClockWarning(skew)); }));
}

App::~App() {
  machine_.Hello.SetPersistence({}, {});
  machine_.Hello.SetLogger({});
}

void App::Start() {
  // The root service has done this for all its users.
  if (!machine_.ServiceMode) machine_.System.RestoreDNS(log_);
  std::ranges::move(RouteOwnRequests(machine_, engine_, connection_), std::back_inserter(hooks_));
  failover_.Start();
  autoPick_.Start();
  tasks_.Go([this](const Context& ctx) {
    std::ignore = remote_.Refresh(ctx.WithTimeout(30s));
    if (!ctx.Done()) updates_.StartIfDue();
    while (machine_.Clock.Sleep(ctx, 6h)) std::ignore = remote_.Refresh(ctx.WithTimeout(30s));
  });
}

Info App::Info() { return ClientInfo(machine_.Tenant, remote_.Get(), supportChat_.Chosen()); }

Nodes App::Nodes() {
  // Whoever looks at the nodes is about to connect.
  connection_.PrewarmDNS();
  // Before the state, so that an update shown as ended comes with its nodes.
  const NodeUpdates::View update = updates_.Get();
  const Prefs prefs = preferences_.Get();
  Latency::View latency = latency_.Get();
  const AutoPick::View pick = autoPick_.Get();
  return {.Subscription = repo_.State(),
          .Selected = prefs.Selected,
          .Mode = prefs.Mode,
          .TUN = prefs.TUN,
          .Updating = update.Updating,
          .LastError = update.LastError,
          .Latency = std::move(latency.Values),
          .Testing = latency.Testing,
          .AutoNow = nodes_.Current(config::kAuto),
          .AutoPick = pick.Pick,
          .AutoTesting = pick.Testing,
          .Backups = prefs.Backups,
          .Failback = !prefs.NoFailback,
          .Active = failover_.Active()};
}

std::vector<ConnItem> App::Connections() const {
  return ListActivity(engine_.Connections(), platform::ExecutablePath().value_or("fenwa-core").string(),
                      ownHosts());
}

Conflicts App::FindConflicts() const {
  return app::FindConflicts(machine_.Tools, connection_.Connected() ? OwnTunnel(interfaces()) : "");
}

std::string App::NetworkReport(std::string_view note) const {
  const NetworkFacts facts{.Interfaces = interfaces(),
                           .Connected = connection_.Connected(),
                           .TUN = preferences_.Get().TUN,
                           .DefaultInterface = engine_.DefaultInterface(),
                           .Bypass = machine_.Network.BypassReport(),
                           .SystemDNS = machine_.Probes.SystemDNS(),
                           .DNSChoice = connection_.DNSChoice(),
                           .HelloStatus = machine_.Hello.Status()};
  return log_.Mask(WriteNetworkReport(machine_.Tools, machine_.System, facts, note)) + "\r\n";
}

ProfileSource App::profileSource() {
  return [this] { return repo_.Profile(); };
}

NodeRefresh App::nodeRefresh() {
  return {
      .Now = [this](const Context& ctx) -> Result<> {
        if (const auto updated = updates_.Update(ctx); !updated) return Fail(updated.error());
        return {};
      },
      .InBackground =
          [this] {
            if (session_.LoggedIn()) updates_.StartForced();
          },
      .IfMoved =
          [this](std::string_view address) {
            if (repo_.SubscriptionChanged(address) && !updates_.Running()) updates_.StartForced();
          },
  };
}

std::vector<std::string> App::ownHosts() const {
  std::vector<std::string> hosts = machine_.Network.PanelHosts().All();
  std::ranges::move(repo_.SubscriptionHosts(), std::back_inserter(hosts));
  return hosts;
}

void App::afterNodesChanged() {
  std::ignore = connection_.Reconnect("节点更新后重新连接失败");
  latency_.Test();
}

}  // namespace fenwa::app
