#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/json_fields.h"
#include "base/result.h"
#include "core/engine/outbound.h"
#include "proxy/engine/connection_info.h"
#include "proxy/options.h"

namespace fenwa::corelog {
class Log;
}
namespace fenwa::tlshello {
class Rotation;
}

namespace fenwa::engine {

inline constexpr char kStopped[] = "stopped";
inline constexpr char kStarting[] = "starting";
inline constexpr char kRunning[] = "running";
inline constexpr char kStopping[] = "stopping";

// The message with which Start refuses while another engine holds the claim.
inline constexpr char kBusy[] = "another connection is running on this machine";

struct Status {
  std::string State = kStopped;
  int64_t Since = 0;      // Unix seconds of the last change of state.
  std::string LastError;  // Of the last start.

  void Describe(auto& field) {
    field("state", State);
    field("since", Since);
    field("last_error", LastError, json::kOmitEmpty);
  }
};

class Engine;

// The right to run, of which the process has one: ports, routes and system settings cannot be shared.
class Claim {
  friend class Engine;
  std::atomic<const Engine*> holder_ = nullptr;
};

// An instance beside the engine's own, for measuring outbounds. It is closed with this object.
class TemporaryInstance {
 public:
  explicit TemporaryInstance(std::shared_ptr<proxy::Instance> instance) : instance_(std::move(instance)) {}
  TemporaryInstance(TemporaryInstance&&) = default;
  ~TemporaryInstance();

  std::optional<engine::Outbound> Outbound(std::string tag) const;

 private:
  std::shared_ptr<proxy::Instance> instance_;
};

// Runs one user's proxy. Safe to use from any thread; only Start, Stop and SwitchMode wait for one another.
class Engine {
 public:
  Engine(Claim& claim, tlshello::Rotation& hello, corelog::Log& log, Clock& clock = Clock::System());
  ~Engine();

  // Replaces the running instance. After kBusy or "create service: …" all is as it was; after
  // "start service: …" the engine is stopped.
  Result<> Start(proxy::Options document);
  // Returns when every socket is closed and the TUN device is gone.
  void Stop();
  // Changes the mode in place and closes the open connections. False, with nothing changed, unless the engine
  // runs in another mode with the same document. The members that the selectors begin with may differ too:
  // they are chosen while the engine runs, and are left as they are.
  bool SwitchMode(proxy::Options document, const std::string& mode);
  Result<TemporaryInstance> Temporary(proxy::Options document) const;

  engine::Status Status() const;
  bool Running() const { return Status().State == kRunning; }
  bool OtherActive() const;

  // Each answers as if nothing were there while no instance runs.
  std::optional<engine::Outbound> Outbound(std::string tag) const;
  proxy::Traffic Traffic() const;
  proxy::ConnectionLists Connections() const;
  // An empty id closes them all.
  void CloseConnection(const std::string& id) const;
  std::string DefaultInterface() const;

 private:
  Result<std::shared_ptr<proxy::Instance>> create(proxy::Options document) const;
  std::shared_ptr<proxy::Instance> instance() const;
  void enter(const char* state, std::shared_ptr<proxy::Instance> instance = {});
  Result<> failStart(std::string_view stage, Error error);

  Claim& claim_;
  tlshello::Rotation& hello_;
  corelog::Log& log_;
  Clock& clock_;

  std::mutex changeMutex_;  // Guards the next two, and is taken before mutex_.
  proxy::Options fixed_;    // What of the running document only a restart can change.
  std::string mode_;

  mutable std::mutex mutex_;
  engine::Status status_;
  std::shared_ptr<proxy::Instance> instance_;
};

}  // namespace fenwa::engine
