#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/machine.h"
#include "core/app/nodes/auto_pick.h"
#include "core/app/nodes/failover.h"
#include "core/app/settings/advanced_settings.h"
#include "core/app/settings/preferences.h"
#include "core/engine/engine.h"

namespace fenwa::app {

// Starts, switches and stops one user's engine, one change at a time, and keeps the system's settings in step
// with it: they point at the engine while it runs, and are the user's own again when a disconnect or a failed
// start leaves it stopped. Nothing but Connect and ConnectSaved starts an engine that is stopped.
class Connection {
 public:
  // What a connection is made from.
  struct Sources {
    const app::Session& Session;
    app::Preferences& Preferences;
    const AdvancedSettings& Advanced;
    ProfileSource Profile;
    std::function<std::vector<std::string>()> OwnHosts;
    // In the root service, the user the connection belongs to; the others' programs are not carried by it.
    std::optional<uid_t> User;
  };

  Connection(Machine& machine, store::Store& store, engine::Engine& engine, corelog::Log& log,
             Sources sources, Failover& failover, AutoPick& autoPick);

  // Saves the three choices, whatever comes of them. When only the mode differs from the running engine's it
  // is switched in place; otherwise the engine starts anew, on the same port.
  Result<> Connect(std::string_view node, std::string_view mode, bool tun);
  // With the saved choices, unless connected already or, once its turn has come, no longer wanted.
  Result<> ConnectSaved(const std::function<bool()>& stillWanted = {});
  // Applies the saved choices and settings to a running engine; `failure` heads the log line of an error.
  Result<> Reconnect(std::string_view failure = kConnectFailed);
  void Disconnect();
  // Moves new connections to that node, or to the automatic group when there is no such node, and saves the
  // choice. False, with nothing changed, when the engine does not run.
  bool SelectNode(const std::string& node);

  // Drops what is known of the old network, and brings a running connection up to date with the new one.
  void NetworkChanged();
  // Rebinds an engine without TUN when the way past another program's tunnel has changed.
  void BypassChanged();
  // Probes DNS ahead of a connect, at most once a minute. Returns at once.
  void PrewarmDNS();

  // These never wait for a change in progress.
  bool Connected() const { return engine_.Running(); }
  // The local proxy port of the last start; 0 before the first and with TUN.
  int Port() const;
  // Whether a TUN device of this engine is up, or on its way up or down.
  bool OurTunnel() const;
  std::string DNSChoice() const;
  Result<> CheckLanPort(int64_t port) const;

 private:
  static constexpr std::string_view kConnectFailed = "连接失败";

  Prefs choices() const;
  // These need changing_.
  Result<> connectLocked(std::string_view failure);
  Result<> connect(const Prefs& prefs);
  Result<config::Options> optionsFor(const Prefs& prefs, const sub::Profile& profile);
  bool switchMode(const sub::Profile& profile, config::Options options);
  Result<> restart(const sub::Profile& profile, config::Options options);
  Result<> startEngine(const sub::Profile& profile, config::Options& options);
  void afterStop();
  void selectSaved();
  bool select(const std::string& node);

  Machine& machine_;
  store::Store& store_;
  engine::Engine& engine_;
  corelog::Log& log_;
  const Sources sources_;
  Failover& failover_;
  AutoPick& autoPick_;

  std::mutex changing_;  // Held for a whole start, switch or stop; taken before any other lock.
  mutable std::mutex mutex_;
  config::Options started_;  // Of the last successful start. Written under both locks, read under either.
  bool tun_ = false;         // Of the last attempt to start.
  std::string dnsChoice_;
  std::optional<Instant> prewarmedAt_;
};

}  // namespace fenwa::app
